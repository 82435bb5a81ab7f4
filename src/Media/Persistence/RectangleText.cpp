/*
 * Turns a frame into text and back. Writing checks the four numbers and joins their compact
 * decimal forms. Reading walks the text once from left to right with a reader that keeps only a
 * position, and the first step that fails ends it with no frame. The two sides differ in what they
 * accept: a finite frame without a positive width and height is written, but not read back.
 */
#include "Media/Persistence/RectangleText.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <array>
#include <cmath>

namespace orvan::RectangleText {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    // Passes over blanks and then takes one character; on a mismatch that character stays unread.
    bool expect(char c)
    {
        skipBlanks();
        if (position_ >= text_.size() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }

    // The token runs to the next comma, brace or blank, which is left for the following expect. In
    // "{120, 96}", after the brace, the token is "120" and the position then rests on the comma.
    std::optional<double> number()
    {
        skipBlanks();
        const auto end = text_.find_first_of(",{} \t\n\r", position_);
        const auto token = text_.substr(position_, end == std::string_view::npos ? std::string_view::npos : end - position_);
        position_ += token.size();
        return DecimalText::number(token);
    }

    bool atEnd()
    {
        skipBlanks();
        return position_ == text_.size();
    }

private:
    void skipBlanks()
    {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n' || text_[position_] == '\r'))
            ++position_;
    }

    // Only a view: the text must outlive the reader.
    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<std::array<double, 2>> pair(Reader& reader)
{
    if (!reader.expect('{'))
        return std::nullopt;
    const auto first = reader.number();
    if (!first || !reader.expect(','))
        return std::nullopt;
    const auto second = reader.number();
    if (!second || !reader.expect('}'))
        return std::nullopt;
    return std::array { *first, *second };
}

// Above 0 and within the policy's bound; a bound that is not a number bounds
// nothing.
bool isAcceptedSize(double length, double maximum)
{
    return length > 0 && !(length > maximum);
}

} // namespace

std::optional<std::string> text(const QRectF& frame)
{
    const std::array numbers { frame.x(), frame.y(), frame.width(), frame.height() };
    for (const double number : numbers) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    return "{{" + DecimalText::compact(numbers[0]) + ", " + DecimalText::compact(numbers[1]) + "}, {"
        + DecimalText::compact(numbers[2]) + ", " + DecimalText::compact(numbers[3]) + "}}";
}

std::optional<QRectF> read(std::string_view text)
{
    Reader reader(text);
    if (!reader.expect('{'))
        return std::nullopt;
    const auto origin = pair(reader);
    if (!origin || !reader.expect(','))
        return std::nullopt;
    const auto size = pair(reader);
    // The check for the end refuses a complete rectangle followed by more text, as in "{{1, 2},
    // {3, 4}} 5".
    if (!size || !reader.expect('}') || !reader.atEnd())
        return std::nullopt;
    const double maximum = AppPolicy::Window::maximumDimension();
    if (!isAcceptedSize((*size)[0], maximum) || !isAcceptedSize((*size)[1], maximum))
        return std::nullopt;
    return QRectF((*origin)[0], (*origin)[1], (*size)[0], (*size)[1]);
}

} // namespace orvan::RectangleText
