#pragma once

#include "Window/Animation/FadingOpacity.hpp"

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace orvan {

class DisplayLink;
class Scheduler;

// An opaque dark grey panel over the video that hides what is playing. It
// fades in and vanishes at once; it lets every click through to the root
// view beneath. Its owner sizes it to the video.
class PrivacyShutterView final : public QWidget {
public:
    PrivacyShutterView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent = nullptr);

    void setActive(bool active, bool animated);

    // Where the opacity is going, and what is on screen now.
    double alpha() const { return opacity_.value(); }
    double presentationAlpha() const { return opacity_.presentationValue(); }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The token of the latest change: a fade's completion acts only while
    // its own is still current.
    std::uint64_t animationID_ = 0;
    QColor colour_;
    FadingOpacity opacity_;
};

} // namespace orvan
