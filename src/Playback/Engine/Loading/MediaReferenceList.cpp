#include "Playback/Engine/Loading/MediaReferenceList.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string>

namespace orvan::MediaReferenceList {

namespace {

// How much of a file is judged: lists name their files from the start.
constexpr std::size_t sniffedBytes = 4096;

// The first line of each kind of list the engine or FFmpeg knows: an M3U
// playlist, a PLS playlist, a reference file, the engine's own edit list and
// an FFmpeg concatenation script.
constexpr std::array<std::string_view, 5> headers { "#EXTM3U", "[playlist]", "[Reference]", "# mpv EDL v0",
    "ffconcat version" };

bool isSpace(char character) { return std::isspace(static_cast<unsigned char>(character)) != 0; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Text a person could have typed: no byte below a space but tabs and line
// ends. Media files have such bytes within their first kilobytes.
bool isPlainText(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
    });
}

// "scheme://…" or "file:…".
bool isAddress(std::string_view line) { return startsWithIgnoringCase(line, "file:") || startsWithScheme(line, "://"); }

// A path from the root, the home or the list's own folder, or one word
// that names a folder or a file by its extension ("clips/a.mkv", "a.mkv").
bool isPath(std::string_view line)
{
    if (line.starts_with('/') || line.starts_with("./") || line.starts_with("../") || line.starts_with("~/"))
        return true;
    if (std::any_of(line.begin(), line.end(), isSpace))
        return false;
    if (line.find('/') != std::string_view::npos)
        return true;
    const auto dot = line.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const auto extension = line.substr(dot + 1);
    return !extension.empty() && extension.size() <= 5 && std::all_of(extension.begin(), extension.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
}

// Every line that is not empty or a comment names a file or an address.
bool isListOfReferences(std::string_view text)
{
    bool named = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (!isAddress(line) && !isPath(line))
            return false;
        named = true;
    }
    return named;
}

} // namespace

bool startsWithScheme(std::string_view text, std::string_view separator)
{
    const auto end = text.find(separator);
    if (end == std::string_view::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return std::isalnum(byte) || character == '+' || character == '-' || character == '.';
    });
}

bool describesText(std::string_view start)
{
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    const auto text = trimmed(start);
    if (std::any_of(headers.begin(), headers.end(), [&](std::string_view header) {
            return startsWithIgnoringCase(text, header);
        }))
        return true;
    return isPlainText(start) && isListOfReferences(start);
}

bool describes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string start(sniffedBytes, '\0');
    stream.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    // A line cut by the end of what was read is left out.
    if (start.size() == sniffedBytes) {
        const auto lastLine = start.rfind('\n');
        start.resize(lastLine == std::string::npos ? 0 : lastLine + 1);
    }
    return describesText(start);
}

} // namespace orvan::MediaReferenceList
