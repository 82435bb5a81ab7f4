#include "Media/MediaReferenceList.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string>

namespace orvan::MediaReferenceList {

namespace {

// The first line of each kind of list the engine knows: an M3U playlist, a
// PLS playlist, a reference file and the engine's own edit list.
constexpr std::array<std::string_view, 4> headers { "#EXTM3U", "[playlist]", "[Reference]", "# mpv EDL v0" };

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool describes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string start(64, '\0');
    stream.read(start.data(), static_cast<std::streamsize>(start.size()));
    std::string_view text(start.data(), static_cast<std::size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return std::any_of(headers.begin(), headers.end(), [&](std::string_view header) {
        return startsWithIgnoringCase(text, header);
    });
}

} // namespace orvan::MediaReferenceList
