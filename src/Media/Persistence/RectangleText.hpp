#pragma once

#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

// Window frames as stored text: origin first, then size, as in
// "{{120, 96}, {1280, 748}}", in the desktop's coordinates (origin at the top
// left).
namespace orvan::RectangleText {

// The text of a frame; none when a number in it is not finite.
std::optional<std::string> text(const QRectF& frame);

// The frame the text holds, read strictly: four finite decimal numbers in
// exactly that arrangement (blanks aside), and a width and height above 0 and
// no larger than the policy's largest window dimension. Anything else is no
// frame.
std::optional<QRectF> read(std::string_view text);

} // namespace orvan::RectangleText
