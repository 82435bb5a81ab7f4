/*
 * Fake window and playback for running automated diagnostics against a manual scheduler, so that a
 * test can check both which calls were made and at what virtual time. The host owns the timed log
 * and passes it by reference to the playback it creates, which puts window commands and keyboard
 * navigation calls into one ordered sequence. Tests steer the answers through the public fields
 * and read the log afterwards. Both classes keep only a reference to the scheduler, so it has to
 * outlive them.
 */
#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsHosting.hpp"
#include "FakePlaybackControlling.hpp"
#include "ManualScheduler.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// One call the diagnostics made, with the virtual time it came at.
struct TimedCall {
    double time = 0;
    std::string call;
};

// A playback whose stable-anchor waits answer on their own after a short
// while (or are held, like the plain fake's, when `anchorAnswer` is none),
// and whose keyboard navigation previews go into the host's timed log.
class DiagnosticsPlayback final : public FakePlaybackControlling {
public:
    // The log is held by reference, so this playback must not be called once the vector's owner is
    // gone.
    DiagnosticsPlayback(ManualScheduler& scheduler, std::vector<TimedCall>& timed)
        : scheduler_(scheduler)
        , timed_(timed)
    {
    }

    // Read at the moment a wait is made: changing it later affects new waits, not answers already
    // scheduled.
    std::optional<bool> anchorAnswer = true;

    void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation = {}) override
    {
        // The base gets its own view of the completion first. The move has to stay on the line
        // after, or the base would receive an emptied continuation.
        FakePlaybackControlling::waitForStablePlaybackAnchor(position, completion, cancellation);
        answerLater(std::move(completion));
    }
    void waitForStablePlaybackAnchor(Continuation<bool> completion, const CancellationToken& cancellation = {}) override
    {
        FakePlaybackControlling::waitForStablePlaybackAnchor(completion, cancellation);
        answerLater(std::move(completion));
    }
    void previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy) override
    {
        FakePlaybackControlling::previewKeyboardNavigation(position, direction, seekPolicy);
        timed_.push_back({ scheduler_.now(), "preview(" + describe(position) + ")" });
    }
    void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release) override
    {
        FakePlaybackControlling::endKeyboardNavigation(position, resumePlayback, release);
        timed_.push_back({ scheduler_.now(),
            "endNavigation(" + describe(position) + ", resume: " + describe(resumePlayback) + ")" });
    }

private:
    void answerLater(Continuation<bool> completion)
    {
        // No timer is made here, so nothing in this class resumes the completion.
        if (!anchorAnswer)
            return;
        // The answer is copied into the callback, and the wait resumes 0.05 after the call: one
        // made at virtual time 2.0 is answered at 2.05, once the scheduler gets there. The timers
        // are kept until this playback is destroyed.
        answers_.push_back(scheduler_.after(0.05, [completion, answer = *anchorAnswer] { completion.resume(answer); }));
    }

    ManualScheduler& scheduler_;
    std::vector<TimedCall>& timed_;
    std::vector<Timer> answers_;
};

// The player window as the diagnostics see it: every call logged with its
// time, a seek moving the playback (and its settled snapshot) there.
class FakeDiagnosticsHost final : public AutomatedPlaybackDiagnosticsHosting {
public:
    // Members are initialised in declaration order, which puts scheduler_ last. The playback is
    // therefore built from the parameter, not from the member.
    explicit FakeDiagnosticsHost(ManualScheduler& scheduler)
        : playback(std::make_shared<DiagnosticsPlayback>(scheduler, calls))
        , scheduler_(scheduler)
    {
        // Starts as a 120 second video resting at 48, with the snapshot agreeing with the state.
        auto& state = playback->values.state;
        state.url = "/media/clip.mp4";
        state.mediaKind = MediaKind::video;
        state.duration = 120;
        state.position = 48;
        playback->values.diagnosticsSnapshot = settledAt(48);
    }

    // Sets the combination of paused anchor and owners that counts as a settled pause; the fields
    // left out keep their defaults.
    static PlaybackDiagnosticsSnapshot settledAt(double position)
    {
        return {
            .internalState = DiagnosticsInternalPlaybackState::pausedAnchor(),
            .authoritativePosition = position,
            .positionOwner = "stablePaused",
            .framePresentationOwner = "mpvLatest",
        };
    }

    // Setting current swaps what the diagnostics are given, but seeks below still move the host's
    // own playback.
    std::shared_ptr<PlaybackControlling> automatedPlayback() const override { return current ? current : playback; }
    bool automatedMediaIsReplacing() const override { return replacing; }
    bool automatedExpectedToBePlaying() const override { return expectedToBePlaying; }
    bool automatedPositionPresentationIsSettled() const override { return presentationSettled; }
    void automatedDiagnosticsProgressDidChange() override { ++progressChanges; }
    void automatedSelectNormalSpeed(double speed) override { log("selectSpeed(" + describe(speed) + ")"); }
    void automatedPlay() override
    {
        expectedToBePlaying = true;
        log("play");
    }
    void automatedPause() override
    {
        expectedToBePlaying = false;
        log("pause");
    }
    // The state always jumps to the target, while the snapshot follows only when seekSettles is
    // true. With it false, a seek from 48 to 60 leaves the state at 60 and the snapshot still at
    // 48, like a seek that has not finished.
    void automatedSeek(double to) override
    {
        log("seek(" + describe(to) + ")");
        playback->values.state.position = to;
        if (seekSettles)
            playback->values.diagnosticsSnapshot = settledAt(to);
    }
    // Only logged: a step moves neither the position nor the snapshot, and the scrub calls below
    // behave the same way.
    void automatedStep(AutomatedPlaybackDiagnosticDirection direction) override
    {
        log(std::string("step(") + std::string(rawValue(direction)) + ")");
    }
    // Tracking counts as playing whatever the rate; automatedEndTracking then decides whether that
    // remains so.
    void automatedSelectTrackingRate(double rate) override
    {
        expectedToBePlaying = true;
        log("track(" + describe(rate) + ")");
    }
    void automatedEndTracking(bool resumePlayback) override
    {
        expectedToBePlaying = resumePlayback;
        log("endTracking(resume: " + describe(resumePlayback) + ")");
    }
    void automatedBeginScrub() override { log("beginScrub"); }
    void automatedUpdateScrub(double to, std::optional<OrderedFramePresentation::Direction> direction) override
    {
        std::string travel = "none";
        if (direction)
            travel = *direction == OrderedFramePresentation::Direction::forward ? "forward" : "backward";
        log("updateScrub(" + describe(to) + ", " + travel + ")");
    }
    void automatedEndScrub(double at) override { log("endScrub(" + describe(at) + ")"); }
    void automatedPrepareForPositionMovement() override { log("prepareForPositionMovement"); }

    // Drops the times for tests that care only about order. The playback's navigation calls are
    // included, since they share the log.
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : calls)
            names.push_back(call.call);
        return names;
    }

    // Declared before the playback that refers to it, so it is destroyed after the host has
    // released its share.
    std::vector<TimedCall> calls;
    std::shared_ptr<DiagnosticsPlayback> playback;
    // Another playback the window holds now (a new file, say).
    std::shared_ptr<PlaybackControlling> current;
    bool replacing = false;
    bool expectedToBePlaying = false;
    bool presentationSettled = true;
    bool seekSettles = true;
    // Progress changes are counted here and stay out of the call log.
    int progressChanges = 0;

private:
    void log(std::string call) { calls.push_back({ scheduler_.now(), std::move(call) }); }

    ManualScheduler& scheduler_;
};

} // namespace orvan::test
