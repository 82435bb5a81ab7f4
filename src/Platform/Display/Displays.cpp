/*
 * Describes the session's screens and works out which of them show the same picture. Subclasses
 * supply list() and describe(); the base class answers the mirror questions from list() alone, by
 * equal geometry and list order. SystemDisplays fills the descriptions from QScreen and the colour
 * reading, and shared() returns it unless a replacement is installed. sharedDesktopDisplayID()
 * builds on the mirror answers to reduce a display to one id per desktop.
 */
#include "Platform/Display/Displays.hpp"

#include "Platform/Display/DisplayColour.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <string>

namespace orvan {

namespace {

// A function-local static exists from its first use, whatever the order in which other statics are
// initialised. The reference lets installForTesting() assign to it.
std::shared_ptr<const Displays>& installed()
{
    static std::shared_ptr<const Displays> displays;
    return displays;
}

// The index must be the screen's position in QGuiApplication::screens(), because the colour
// reading picks its property by it.
DisplayDescription describeScreen(const QScreen& screen, int index)
{
    DisplayDescription description;
    description.id = SystemDisplays::stableId(screen.name().toStdString(), screen.manufacturer().toStdString(),
        screen.model().toStdString(), screen.serialNumber().toStdString());
    description.name = screen.name().toStdString();
    const auto geometry = screen.geometry();
    description.geometry = { geometry.x(), geometry.y(), geometry.width(), geometry.height() };
    const double ratio = screen.devicePixelRatio();
    // A ratio that is zero, negative or not finite becomes 1, so users of the description can
    // divide by it.
    description.devicePixelRatio = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    const double refresh = screen.refreshRate();
    description.refreshRate = std::isfinite(refresh) && refresh > 0 ? refresh : 60.0;
    const auto colour = DisplayColour::read(index);
    description.iccProfile = colour.iccProfile;
    description.maximumPotentialExtendedRange = colour.maximumPotentialExtendedRange;
    description.maximumExtendedRange = colour.maximumExtendedRange;
    return description;
}

} // namespace

// Takes a new list at each call, which for SystemDisplays includes reading the profiles again.
std::optional<DisplayDescription> Displays::display(std::uint32_t id) const
{
    for (auto& description : list()) {
        if (description.id == id)
            return description;
    }
    return std::nullopt;
}

bool Displays::isInMirrorSet(std::uint32_t id) const
{
    const auto displays = list();
    const auto self = display(id);
    if (!self)
        return false;
    for (const auto& other : displays) {
        // The id test keeps a display from counting as its own mirror.
        if (other.id != id && other.geometry == self->geometry)
            return true;
    }
    return false;
}

std::uint32_t Displays::mirrorsDisplay(std::uint32_t id) const
{
    // An unknown id comes back unchanged from primaryDisplay() and so gives 0 as well.
    const auto primary = primaryDisplay(id);
    return primary == id ? 0 : primary;
}

std::uint32_t Displays::primaryDisplay(std::uint32_t id) const
{
    const auto self = display(id);
    if (!self)
        return id;
    // The first match in list order wins, and a display without a mirror finds itself. With 1 and
    // 2 both at 0,0 1920x1080 and 3 at 1920,0, the answers for 1, 2 and 3 are 1, 1 and 3.
    for (const auto& other : list()) {
        if (other.geometry == self->geometry)
            return other.id;
    }
    return id;
}

double Displays::maximumPotentialExtendedRange() const
{
    const auto displays = list();
    if (displays.empty())
        return 1.0;
    double largest = displays.front().maximumPotentialExtendedRange;
    for (const auto& description : displays) {
        if (description.maximumPotentialExtendedRange > largest)
            largest = description.maximumPotentialExtendedRange;
    }
    return largest;
}

const Displays& Displays::shared()
{
    if (const auto& displays = installed())
        return *displays;
    static const SystemDisplays system;
    return system;
}

void Displays::installForTesting(std::shared_ptr<const Displays> displays)
{
    // Drops the previous source, so a reference taken from shared() must not be kept across this
    // call.
    installed() = std::move(displays);
}

std::vector<DisplayDescription> SystemDisplays::list() const
{
    std::vector<DisplayDescription> result;
    // Without an application object there are no screens to ask for, and the list is empty.
    if (!qGuiApp)
        return result;
    const auto screens = QGuiApplication::screens();
    for (int index = 0; index < screens.size(); ++index)
        result.push_back(describeScreen(*screens[index], index));
    return result;
}

std::optional<DisplayDescription> SystemDisplays::describe(const QScreen* screen) const
{
    if (!screen || !qGuiApp)
        return std::nullopt;
    const auto screens = QGuiApplication::screens();
    // Compares pointers without following them, so a screen that has left the list yields no
    // description. The cast only matches the list's element type.
    const auto index = screens.indexOf(const_cast<QScreen*>(screen));
    if (index < 0)
        return std::nullopt;
    return describeScreen(*screen, static_cast<int>(index));
}

std::uint32_t SystemDisplays::stableId(std::string_view name, std::string_view manufacturer, std::string_view model,
    std::string_view serialNumber)
{
    std::string joined(name);
    // The zero byte keeps the field borders in the hash: "ab" with "c" differs from "a" with "bc".
    for (const auto part : { manufacturer, model, serialNumber })
        joined.append(1, '\0').append(part);
    const auto digest = QCryptographicHash::hash(QByteArrayView(joined.data(), static_cast<qsizetype>(joined.size())),
        QCryptographicHash::Sha256);
    std::uint32_t id = 0;
    // Digest bytes 01 02 03 04 give 0x01020304. The cast to unsigned matters where char is signed:
    // a byte such as 0xFF would otherwise extend its sign over the bytes already gathered.
    for (int index = 0; index < 4; ++index)
        id = id << 8 | static_cast<std::uint8_t>(digest[index]);
    return id == 0 ? 1 : id;
}

std::optional<DisplayDescription> DisplayList::describe(const QScreen* screen) const
{
    if (!screen)
        return std::nullopt;
    const auto name = screen->name().toStdString();
    for (const auto& description : displays_) {
        if (description.name == name)
            return description;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> directDisplayID(const QScreen* screen, const Displays& displays)
{
    if (const auto description = displays.describe(screen))
        return description->id;
    return std::nullopt;
}

std::uint32_t sharedDesktopDisplayID(std::uint32_t id, const std::function<std::uint32_t(std::uint32_t)>& mirrorSource,
    const std::function<std::uint32_t(std::uint32_t)>& hardwarePrimary)
{
    const auto source = mirrorSource(id);
    // A source of 0 means the display mirrors none and stands for itself. If 2 mirrors 1, then 2
    // leads to 1 and on to 1's primary, while 1 has source 0 and asks for its own primary; both
    // end at 1.
    return hardwarePrimary(source != 0 ? source : id);
}

std::uint32_t sharedDesktopDisplayID(std::uint32_t id, const Displays& displays)
{
    return sharedDesktopDisplayID(
        id, [&](std::uint32_t display) { return displays.mirrorsDisplay(display); },
        [&](std::uint32_t display) { return displays.primaryDisplay(display); });
}

} // namespace orvan
