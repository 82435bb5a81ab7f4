#pragma once

#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Control/Operations/CancelledPlaybackToggleSnapshot.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class PlayerWindowController;

// The intervals a click is judged by, each read at every click so that a
// changed desktop setting or policy document counts from the next one.
struct VideoClickTiming {
    // How long a second press can still make a click part of a double
    // click; the desktop's own interval by default.
    std::function<double()> doubleClickInterval = systemDoubleClickInterval;
    // How long a click holds its toggle back for a double click, playing
    // (tracking counts as playing) and paused; the policy's by default.
    std::function<double()> waitWhenPlaying = policyWaitWhenPlaying;
    std::function<double()> waitWhenPaused = policyWaitWhenPaused;

    static double systemDoubleClickInterval();
    static double policyWaitWhenPlaying();
    static double policyWaitWhenPaused();
};

// A single click on the video toggles play and pause, a double click the
// full screen; but the first click of every double click arrives as a
// single click first. Each click therefore either holds its toggle back
// for a short wait (grace), which a double click within it drops before
// anything shows, or toggles at once and keeps what undoes it until the
// double-click interval is over (applied), which a double click uses to
// put the playback back. With the policy's waits a playing video waits and
// a paused one plays at once.
//
// Every toggle and revert runs with the window's navigation as operation
// source; any other playback operation since the click makes its snapshot
// stale, and a stale click does nothing. Main thread only.
class VideoClickPlaybackCoordinator final : public VideoClickPlaybackCoordinating {
public:
    // Time and the delayed work come from the scheduler.
    VideoClickPlaybackCoordinator(PlayerWindowController& player, Scheduler& scheduler, VideoClickTiming timing = {});
    // On the window's scheduler, with the desktop's and the policy's intervals.
    static std::unique_ptr<VideoClickPlaybackCoordinating> make(PlayerWindowController& player);

    void begin() override;
    void doubleClick() override;
    void abandonDoubleClickCandidate() override;
    void reconcile() override;
    void cancel() override { pending_.reset(); }

private:
    enum class Effect { grace,
        applied };

    // The one click whose toggle is still held back or still revertible.
    struct Pending {
        Uuid id;
        // Until then a second press can still make this click a double click.
        double recognitionDeadline = 0;
        CancelledPlaybackToggleSnapshot snapshot;
        Effect effect = Effect::grace;
    };

    // The click is ignored: no video, a media transition or a frame export.
    bool refusesClicks() const;
    void toggleGraceExpired(const Uuid& id);
    void applyToggle(const Uuid& id, double recognitionDeadline);
    void recognitionExpired(const Uuid& id);
    bool hasDoubleClickCandidate() const;

    PlayerWindowController& player_;
    Scheduler& scheduler_;
    VideoClickTiming timing_;
    std::optional<Pending> pending_;
    // Only the latest click's timers matter: a new click settles the
    // pending one first, and every callback checks its click's id. The
    // timers go with the coordinator, so none calls back after it.
    Timer graceTimer_;
    Timer recognitionTimer_;
};

} // namespace orvan
