/*
 * Makes, parses, prints and hashes 16-byte identifiers. Parsing and printing place the hyphens
 * alike and put the high hex digit of each byte first, so printed text reads back to the same
 * bytes. Malformed text gives an empty result, and upper-case input is printed back in lower case.
 */
#include "Platform/Uuid.hpp"

#include <random>

#include <sys/random.h>

namespace orvan {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Offsets in the text, not in the bytes: byte 6 follows 12 digits and one hyphen, so the second
// hyphen is at 13.
bool isHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

std::optional<std::uint8_t> hexValue(char character)
{
    if (character >= '0' && character <= '9') {
        return static_cast<std::uint8_t>(character - '0');
    }
    if (character >= 'a' && character <= 'f') {
        return static_cast<std::uint8_t>(character - 'a' + 10);
    }
    if (character >= 'A' && character <= 'F') {
        return static_cast<std::uint8_t>(character - 'A' + 10);
    }
    return std::nullopt;
}

// The kernel's random source; a failure there (a kernel without getrandom)
// falls back to the library's, which reads the same source another way.
void fillRandom(Uuid::Bytes& bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count <= 0) {
            break;
        }
        // A call may deliver fewer bytes than asked for, so the next one continues behind them.
        filled += static_cast<std::size_t>(count);
    }
    if (filled < bytes.size()) {
        std::random_device device;
        // Bytes already filled are kept; each remaining one takes the low 8 bits of a fresh draw.
        for (std::size_t index = filled; index < bytes.size(); ++index) {
            bytes[index] = static_cast<std::uint8_t>(device());
        }
    }
}

} // namespace

Uuid Uuid::random()
{
    Bytes bytes {};
    fillRandom(bytes);
    // The high four bits are replaced and the low four stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed, so 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    // With the length fixed and four places taken by hyphens, exactly 32 digits fill the 16 bytes.
    // Every group has an even number of digits, so a pair never straddles a hyphen and reading
    // index + 1 stays within the text.
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes {};
    std::size_t byteIndex = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (isHyphenPosition(index)) {
            if (text[index] != '-') {
                return std::nullopt;
            }
            ++index;
            continue;
        }
        const auto high = hexValue(text[index]);
        const auto low = hexValue(text[index + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        // "7f" gives 7 * 16 + 15 = 127.
        bytes[byteIndex++] = static_cast<std::uint8_t>((*high << 4) | *low);
        index += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text.push_back('-');
        }
        text.push_back(hexDigits[bytes_[index] >> 4]);
        text.push_back(hexDigits[bytes_[index] & 0x0F]);
    }
    return text;
}

} // namespace orvan

std::size_t std::hash<orvan::Uuid>::operator()(const orvan::Uuid& uuid) const noexcept
{
    // FNV-1a over all 16 bytes: cheap, and every byte counts.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint8_t byte : uuid.bytes()) {
        hash ^= byte;
        // The multiplication wraps modulo 2^64, which is well defined for unsigned integers.
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(hash);
}
