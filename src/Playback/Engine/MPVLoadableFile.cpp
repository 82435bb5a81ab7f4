/*
 * Decides whether a path may be handed to the engine, going from the cheapest test to the dearest:
 * the text first, then the file's status, and last what the file holds. The first test that fails
 * gives the sentence returned.
 */
#include "Playback/Engine/MPVLoadableFile.hpp"

#include "Playback/Engine/MediaReferenceList.hpp"

#include <cctype>
#include <system_error>

namespace orvan {

namespace {

constexpr const char* notALocalFile = "The selected item is not a readable local file.";

std::string refused(const char* detail) { return std::string(notALocalFile) + " " + detail; }

// "scheme:" at the start, as in "http://host/a.mp4" or "av://lavfi:testsrc".
bool namesAProtocol(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    for (std::size_t index = 1; index < colon; ++index) {
        const auto character = static_cast<unsigned char>(text[index]);
        if (!std::isalnum(character) && character != '+' && character != '-' && character != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> MPVLoadableFile::refusal(const std::filesystem::path& path)
{
    const auto& text = path.native();
    if (text.empty()) {
        return refused("No file was named.");
    }
    if (!path.is_absolute()) {
        return namesAProtocol(text) ? refused("It is an address, not a file.")
                                    : refused("Its path does not start at the root folder.");
    }
    // The error_code form reports a failed lookup instead of throwing. Links are followed, so a
    // link to a regular file passes.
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
