/*
 * Walks the text once, byte by byte for ASCII and by whole sequences above it, and copies or
 * escapes what it finds. sequenceAt decides whether a multi-byte sequence is valid and decodes it,
 * so that C1 controls hidden in two bytes are recognized by code point.
 */
#include "Shared/PrintableText.hpp"

#include <cstddef>
#include <cstdint>

namespace orvan {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, std::string_view prefix, unsigned value, int digits)
{
    // Highest digit first, with leading zeros: 0x9B in 4 digits uses shifts 12, 8, 4 and 0 and
    // gives "009B".
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hexDigits[(value >> shift) & 0xF];
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two or more bytes that starts
// at `at`, and the code point it encodes; a length of 0 when there is none
// (overlong forms and surrogates included).
std::size_t sequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[at + index]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        // The second byte's range depends on the lead: after 0xE0 or 0xF0 a lower one would be
        // overlong, after 0xED a higher one a surrogate, after 0xF4 a code point above U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so byte(1) is not read past the end of a truncated sequence.
    if (text.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t index = 1; index < length; ++index) {
        if (!isContinuation(byte(index)))
            return 0;
        codePoint = (codePoint << 6) | (byte(index) & 0x3F);
    }
    return length;
}

} // namespace

std::string printableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x20 || lead == 0x7F) {
            appendHex(out, "\\x", lead, 2);
            ++at;
            continue;
        }
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = sequenceAt(text, at, codePoint);
        // Only the lead byte is consumed, so a valid character right after a broken one still
        // passes.
        if (length == 0) {
            appendHex(out, "\\x", lead, 2);
            ++at;
        } else if (codePoint <= 0x9F) {
            appendHex(out, "\\u", codePoint, 4);
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

} // namespace orvan
