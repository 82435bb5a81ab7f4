#pragma once

#include <QSizeF>

#include <memory>
#include <optional>

namespace orvan {

// The lift that keeps subtitles clear of the control strip. While the strip is
// on screen, the subtitles rise by the part of it that overlaps the picture,
// quickly when it shows and with the strip's own fade when it hides. The lift
// is in units in which the displayed picture is 720 high, as the engine takes
// its subtitle margin.
struct SubtitleControlAvoidance {
    // The shown fraction of the full lift, 0 to 1, moving from origin to
    // destination. Times are seconds of system uptime.
    struct Motion {
        double origin = 0;
        double destination = 0;
        double beganAt = 0;
        double duration = 0;

        // The fraction at a time: rising eases out, sinking eases in and out.
        // Without a positive duration the motion is over.
        double value(double at) const;

        bool operator==(const Motion&) const = default;
    };

    // The playback an offset is for, by object identity: a new playback is a
    // new recipient, even where it reuses the address of the one it replaced.
    using Recipient = std::weak_ptr<const void>;

    struct Submission {
        Recipient recipient;
        double offset = 0;
    };

    // The full lift for a picture fitted into the viewport with the strip of
    // the given height along the viewport's bottom; 0 without a picture or
    // when the bar below the picture is at least as tall as the strip.
    static double fullOffset(const QSizeF& viewport, const std::optional<QSizeF>& videoSize, double stripHeight);

    // At rest at the full lift or none, without animation; the next offset is
    // handed out whatever was handed out before.
    void settle(bool controlsShown);

    // The lift to hand to the recipient now; none when it already has exactly
    // this value. A change of the strip starts a new motion from where the
    // lift is, over the whole rise or fade.
    std::optional<double> offset(bool controlsShown, const QSizeF& viewport, const std::optional<QSizeF>& videoSize,
        const Recipient& recipient, double at);

    Motion motion;
    std::optional<Submission> lastSubmission;
};

} // namespace orvan
