#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QDialog;
class QLabel;

namespace orvan {

// The program's version as its resources state it (Info.json): the
// marketing version and the build number, each empty when missing or not
// text.
struct ApplicationVersion {
    std::string marketingVersion;
    std::string buildNumber;

    static ApplicationVersion read(const std::filesystem::path& infoFile);
    bool operator==(const ApplicationVersion&) const = default;
};

// The About panel: a small black frameless panel with the program's icon,
// name, version line, tagline and a button that opens the third-party
// licences among the resources, laid out from the policy's about values as
// they are when the panel is made. Dragging anywhere but on its buttons
// moves it. Closing it runs onClose; the panel itself goes on a later turn
// of the main loop.
class AboutPanelController final {
public:
    AboutPanelController(std::function<void()> onClose,
        std::function<void(const std::filesystem::path&)> openFolder,
        std::filesystem::path resources = {});
    ~AboutPanelController();
    AboutPanelController(const AboutPanelController&) = delete;
    AboutPanelController& operator=(const AboutPanelController&) = delete;

    // Centres the panel on the screen and makes it key and front.
    void show();

    QDialog& panel() const;
    QLabel& icon() const;
    QLabel& name() const;
    QLabel& version() const;
    QLabel& tagline() const;
    QAbstractButton& licensesButton() const;
    QAbstractButton& closeButton() const;

    // "Version 0.1.0 beta (12)".
    static std::string versionLine(std::string_view marketingVersion, std::string_view buildNumber);

private:
    class Panel;
    void openLicenses();

    std::function<void()> onClose_;
    std::function<void(const std::filesystem::path&)> openFolder_;
    std::filesystem::path resources_;
    Panel* panel_;
};

} // namespace orvan
