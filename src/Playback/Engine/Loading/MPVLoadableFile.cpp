/*
 * Refuses a path at the first check it fails, going from its text to the file's status and then to
 * its opening bytes. The order matters: the content is read only once the path is known to name a
 * regular file.
 */
#include "Playback/Engine/Loading/MPVLoadableFile.hpp"

#include "Playback/Engine/Loading/MediaReferenceList.hpp"

#include <system_error>

namespace orvan {

namespace {

constexpr const char* notALocalFile = "The selected item is not a readable local file.";

std::string refused(const char* detail)
{
    std::string text = notALocalFile;
    text.append(" ").append(detail);
    return text;
}

} // namespace

std::optional<std::string> MPVLoadableFile::refusal(const std::filesystem::path& path)
{
    const auto& text = path.native();
    if (text.empty()) {
        return refused("No file was named.");
    }
    if (!path.is_absolute()) {
        // "scheme:" at the start, as in "http://host/a.mp4" or "av://lavfi:testsrc".
        return MediaReferenceList::startsWithScheme(text, ":") ? refused("It is an address, not a file.")
                                                               : refused("Its path does not start at the root folder.");
    }
    // The error_code overload reports a failure instead of throwing. It follows symbolic links, so
    // a link to a regular file passes, and a status that cannot be read is answered like a missing
    // file.
    std::error_code failure;
    const auto status = std::filesystem::status(path, failure);
    if (failure || !std::filesystem::exists(status)) {
        return refused("Nothing exists at this path.");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return refused("It is not a regular file.");
    }
    // The engine would open what the list names in its place.
    if (MediaReferenceList::describes(path)) {
        return "It is " + std::string(MediaReferenceList::reason) + ".";
    }
    return std::nullopt;
}

} // namespace orvan
