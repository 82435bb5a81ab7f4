#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The desktop's file associations: which MIME type a filename extension
// stands for, which application opens a type, and making one the opener.
class ApplicationAssociations {
public:
    virtual ~ApplicationAssociations() = default;

    // The first type of a file with the extension whose media type is
    // `mediaType` ("video", "audio"); none when the desktop knows none.
    virtual std::optional<std::string> mimeType(const std::string& extension, const std::string& mediaType) const = 0;
    // The desktop entry (as "name.desktop") that opens the type; none
    // when no default is set.
    virtual std::optional<std::string> defaultApplication(const std::string& mimeType) const = 0;
    // Makes the entry the type's default; the completion gets a reason
    // when that failed. It may run before this returns or later.
    using Completion = std::function<void(const std::optional<std::string>& failure)>;
    virtual void setDefaultApplication(const std::string& desktopEntry, const std::string& mimeType,
        Completion completion)
        = 0;
};

// The freedesktop associations: types from the shared MIME database, and
// defaults from the "[Default Applications]" sections of the mimeapps.list
// files in their lookup order (desktop-specific first, the user's before
// the system's). A new default goes into the user's own
// $XDG_CONFIG_HOME/mimeapps.list, replaced atomically, with every other
// line, section and comment of it kept as it was.
class MimeAppsAssociations final : public ApplicationAssociations {
public:
    std::optional<std::string> mimeType(const std::string& extension, const std::string& mediaType) const override;
    std::optional<std::string> defaultApplication(const std::string& mimeType) const override;
    void setDefaultApplication(const std::string& desktopEntry, const std::string& mimeType,
        Completion completion) override;

    // The files read for a default, in the order they are read.
    static std::vector<std::string> lookupFiles();
    // The file a new default goes into.
    static std::string userFile();
    // The text with the type's default set to the entry, every other byte
    // in place.
    static std::string withDefault(const std::string& text, const std::string& mimeType,
        const std::string& desktopEntry);
};

} // namespace orvan
