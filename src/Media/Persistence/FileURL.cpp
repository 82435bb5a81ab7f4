/*
 * Turns local paths into file URL text and back, working on bytes rather than characters. Writing
 * makes the path absolute and escapes each byte outside a small ASCII set. Reading keeps a fixed
 * order: the scheme is found, the whole text is checked for broken escapes, the query and the host
 * are cut off, and only then are the escapes decoded. The standardized form is worked out from the
 * path's text alone, for comparing two paths.
 */
#include "Media/Persistence/FileURL.hpp"

#include <system_error>

namespace orvan::FileURL {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A fixed ASCII set that no locale can widen, so bytes of 0x80 and above get escaped. The slash is
// kept because it separates the parts of the path.
bool isKeptInPath(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c)
{
    if (isAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char lowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowercase(a[i]) != lowercase(b[i]))
            return false;
    }
    return true;
}

// The scheme's length, or 0 when the text does not begin with one.
std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAsciiLetter(text.front()))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

// Every escape is "%" and two hexadecimal digits, and no control character
// or blank appears.
bool isWellFormed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f)
            return false;
        // The length test comes first, so that the digits are never read past the end of the text.
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return false;
    }
    return true;
}

// Expects text that passed isWellFormed, since the two characters after a "%" are read unchecked.
// "%20" becomes 2 * 16 + 0 = 32, a blank.
std::string percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::filesystem::path fromWorkingFolder(const std::filesystem::path& path)
{
    if (path.is_absolute())
        return path;
    std::error_code error;
    return std::filesystem::current_path(error) / path;
}

} // namespace

std::string text(const std::filesystem::path& path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto absolutePath = fromWorkingFolder(path);
    std::string result = "file://";
    for (const char c : absolutePath.native()) {
        if (isKeptInPath(c)) {
            result += c;
        } else {
            // Unsigned, because a negative char would give a negative index: 0xC3 gives the digits
            // 12 and 3, so "%C3".
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0xf];
        }
    }
    return result;
}

Reading read(std::string_view text)
{
    const std::size_t scheme = schemeLength(text);
    if (scheme == 0 || !isWellFormed(text))
        return {};
    if (!equalsIgnoringCase(text.substr(0, scheme), "file"))
        return { Kind::otherScheme, {} };
    std::string_view rest = text.substr(scheme + 1);
    // Cut before decoding, so that a "?" in a file name, written as "%3F", stays in the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto host = rest.substr(0, rest.find('/'));
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return { Kind::otherScheme, {} };
        rest.remove_prefix(host.size());
    }
    if (!rest.starts_with('/'))
        return { Kind::otherScheme, {} };
    std::string path = percentDecoded(rest);
    // Tested after decoding, because "%00" turns into a zero byte only there.
    if (path.find('\0') != std::string::npos)
        return {};
    return { Kind::localFile, std::filesystem::path(std::move(path)) };
}

std::filesystem::path standardized(const std::filesystem::path& path)
{
    auto normal = fromWorkingFolder(path).lexically_normal();
    // A trailing slash shows as an empty filename: "/a/b/c/.." normalizes to "/a/b/", whose parent
    // path is "/a/b". The root has no filename either and must stay as it is.
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace orvan::FileURL
