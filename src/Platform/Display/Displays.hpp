#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QScreen;

namespace orvan {

// A rectangle in the desktop's device-independent coordinates.
struct DisplayGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DisplayGeometry&) const = default;
};

// One screen as the rest of the program sees it: identity, place and pixel
// density, and what its colour pipeline can show.
struct DisplayDescription {
    // Never 0. The same screen keeps its id across list readings and
    // restarts, so a remembered id still names it after the next launch.
    std::uint32_t id = 0;
    std::string name;
    DisplayGeometry geometry {};
    double devicePixelRatio = 1.0;
    double refreshRate = 60.0;
    // The display's ICC profile; absent when the session publishes none.
    std::optional<std::vector<std::uint8_t>> iccProfile {};
    // Extended-range headroom: the most the screen could show above
    // reference white, and what it shows now. 1 is none.
    double maximumPotentialExtendedRange = 1.0;
    double maximumExtendedRange = 1.0;

    bool operator==(const DisplayDescription&) const = default;
};

// The screens of the session. Two screens with the same geometry show the
// same picture: they form a mirror set, whose primary display is the first
// of them in list order.
class Displays {
public:
    virtual ~Displays() = default;

    virtual std::vector<DisplayDescription> list() const = 0;
    // The description of a screen of the windowing system; none when it is
    // not (or no longer) among the listed screens.
    virtual std::optional<DisplayDescription> describe(const QScreen* screen) const = 0;

    std::optional<DisplayDescription> display(std::uint32_t id) const;
    bool isInMirrorSet(std::uint32_t id) const;
    // The display the given one mirrors; 0 when it mirrors none, which is
    // also the answer for the primary display of a mirror set.
    std::uint32_t mirrorsDisplay(std::uint32_t id) const;
    std::uint32_t primaryDisplay(std::uint32_t id) const;
    // The largest potential extended-range value among the screens; 1 with
    // no screens.
    double maximumPotentialExtendedRange() const;

    // The process-wide source: the windowing system's screens unless a
    // test installed another. Main thread.
    static const Displays& shared();
    // An empty pointer restores the windowing system's screens.
    static void installForTesting(std::shared_ptr<const Displays> displays);
};

// The screens of the windowing system (QScreen), with the colour reading of
// DisplayColour. Main thread.
class SystemDisplays final : public Displays {
public:
    std::vector<DisplayDescription> list() const override;
    std::optional<DisplayDescription> describe(const QScreen* screen) const override;

    // The id of a screen with these properties: the first four bytes of the
    // SHA-256 of the four texts joined by U+0000, read big-endian, with 0
    // (which means no display) turned into 1. Screens that report no maker,
    // model or serial number are told apart by their names alone.
    static std::uint32_t stableId(std::string_view name, std::string_view manufacturer, std::string_view model,
        std::string_view serialNumber);
};

// A fixed list, for tests. describe() answers the listed display whose name
// is the screen's name.
class DisplayList final : public Displays {
public:
    explicit DisplayList(std::vector<DisplayDescription> displays)
        : displays_(std::move(displays))
    {
    }
    std::vector<DisplayDescription> list() const override { return displays_; }
    std::optional<DisplayDescription> describe(const QScreen* screen) const override;

private:
    std::vector<DisplayDescription> displays_;
};

// The id of a screen of the windowing system; none when it is not among the
// listed screens.
std::optional<std::uint32_t> directDisplayID(const QScreen* screen, const Displays& displays = Displays::shared());

// The display whose desktop the given one shows: a display that mirrors
// another counts as the one it mirrors, and of a mirror set the primary
// display counts. Two displays show the same desktop exactly when these are
// equal.
std::uint32_t sharedDesktopDisplayID(std::uint32_t id, const std::function<std::uint32_t(std::uint32_t)>& mirrorSource,
    const std::function<std::uint32_t(std::uint32_t)>& hardwarePrimary);
std::uint32_t sharedDesktopDisplayID(std::uint32_t id, const Displays& displays = Displays::shared());

} // namespace orvan
