/*
 * Answers the position operations' questions from fields a test sets, and turns what they ask for
 * into text lines in calls, in the order received. An acting override builds its line and hands it
 * to record, which stores it and then runs during, so a test can react in the middle of an
 * operation. The overrides leave core, stablePause and mediaLoad untouched; a test moves those
 * directly or through the helper methods.
 */
#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Position/Admission/PositionOperationHost.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// The playback as the position operations see it: settable answers, and
// every call that acts written down as a line.
class FakePositionOperationHost final : public PositionOperationHost {
public:
    PlaybackTransportState positionTransportState() const override { return transport; }
    MediaSessionID positionMediaSessionID() const override { return mediaSessionID; }
    // Read through core at each call, so a position edited in core's state shows up in the next
    // answer.
    double positionNavigationPosition() const override { return core->state().position; }

    void positionOperationDidUpdate(const PositionOperationUpdate& update) override
    {
        // Only the logical position reaches the line; a test that cares about the rest of the
        // update can't see it here.
        record("update " + number(update.logicalPosition));
    }
    void cancelFrameSteppingForPositionOperation() override { record("cancelFrameStepping"); }
    void takeGoalDirectedPositionPresentationOwnership() override { record("takePresentation"); }
    void requestPausedTransportForPositionOperation() override { record("requestPausedTransport"); }
    bool beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason,
        std::optional<double> proposedPosition) override
    {
        // A missing position is written as a dash: 2.5 gives "beginAnchor 2.5", nullopt gives
        // "beginAnchor -". The true below is unconditional and opens nothing in stablePause, so a
        // test that needs a real pending settlement calls beginAnchorSettlement.
        record("beginAnchor " + (proposedPosition ? number(*proposedPosition) : "-"));
        return true;
    }
    void cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason,
        std::optional<double> proposedPosition) override
    {
        record("cancelAnchor " + (proposedPosition ? number(*proposedPosition) : "-"));
    }
    void cancelCurrentPositionStableAnchor() override { record("cancelCurrentAnchor"); }
    void establishPositionStableAnchorIfPending(StablePlaybackAnchorSettlementReason, double, double position,
        std::optional<std::uint64_t> publicationSerial) override
    {
        // The reason and the unnamed first double are dropped, so the line shows only the position
        // and serial: 12 with serial 7 gives "establishAnchor 12 #7", without a serial
        // "establishAnchor 12 #-".
        record("establishAnchor " + number(position) + " #"
            + (publicationSerial ? std::to_string(*publicationSerial) : "-"));
    }
    void completeStablePausedScrub(double position) override { record("completePausedScrub " + number(position)); }
    void resumePlayingFromPreparedPosition(double position) override { record("resumePlaying " + number(position)); }
    void resumeTrackingFromPreparedPosition(double position, double rate) override
    {
        record("resumeTracking " + number(position) + " x" + number(rate));
    }
    void positionOperationDidSettle(double position) override { record("settled " + number(position)); }
    void committedScrubDidSettle(const CommittedScrubResult& result) override
    {
        record("committedScrubSettled " + number(result.position));
    }
    void approximateSeekDidResolve(const ApproximateSeekResolution& resolution) override
    {
        record("approximateResolved " + number(resolution.resolvedPosition));
    }
    // Counted rather than recorded, so these notifications don't appear between the lines of calls
    // and don't run during.
    void positionOperationStateDidChange() override { ++stateChanges; }
    void selectVideoTrack(std::int64_t trackID, const PositionOperationToken&) override
    {
        record("selectVideoTrack " + std::to_string(trackID));
    }
    void requestVideoTrackDimensions() override { record("requestVideoTrackDimensions"); }
    void videoTrackFrameAccepted() override { record("videoTrackFrameAccepted"); }
    void positionPauseEngine() override { record("pauseEngine"); }
    bool positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const override
    {
        // An empty currentCorrection equals no identity, so the answer is false until a test sets
        // the one it wants treated as current.
        return currentCorrection == identity;
    }
    void positionPauseCorrectionSettled(const PauseOperationIdentity&, const PositionOperationToken&, double position,
        std::optional<std::uint64_t> publicationSerial) override
    {
        record("correctionSettled " + number(position) + " #"
            + (publicationSerial ? std::to_string(*publicationSerial) : "-"));
    }

    // Shortest text, so lines read as the values were written ("2.5", "120").
    static std::string number(double value)
    {
        // std::to_string writes six decimals, so 2.5 starts as "2.500000" and is trimmed to "2.5".
        // A difference beyond the sixth decimal is lost: 0.0000001 reads "0".
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        // A whole number keeps its point after the zeros go: "120.000000" becomes "120." and then
        // "120". The point also stops the trimming from eating the zero of 120.
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return text;
    }

    // Opens a pending anchor settlement of the stable pause, as the playback
    // would for a seek.
    StablePauseTransition::Pending beginAnchorSettlement(std::optional<double> proposedPosition)
    {
        return stablePause->beginAnchorSettlement(mediaSessionID,
            StablePlaybackAnchorSettlementReason::positionOperation, proposedPosition);
    }
    // The playback rests on a stable paused anchor there.
    void establishPausedAnchor(double position)
    {
        // The settlement opened here is handed straight to establishAnchor, so none is left
        // pending for the caller to finish.
        stablePause->establishAnchor(beginAnchorSettlement(position), position, std::nullopt, std::nullopt,
            std::nullopt);
    }
    // A decoder-recovery reload of the media that still loads.
    void beginRecoveryReload() { mediaLoad.begin(core->state().url.value_or("/clip.mp4"), true, 0, true); }

    // The playback's own state, its stable pause and its media load, as the
    // operations read them.
    std::shared_ptr<PlaybackCore> core = std::make_shared<PlaybackCore>();
    // Has to stay declared after core, because members are initialised in declaration order and
    // core is copied in here. The session ID is read through this at each request, so a later
    // change to mediaSessionID is seen. The engine callback does nothing, so a pause made by
    // stablePause itself leaves no "pauseEngine" line.
    std::shared_ptr<StablePauseTransition> stablePause = StablePauseTransition::create({
        .scheduler = MainThreadScheduler::shared(),
        .core = core,
        .setEnginePaused = [](bool) {},
        .mediaSessionID = [this] { return mediaSessionID; },
        .displayedPlayhead = [] { return std::optional<PresentedPlayheadSample>(); },
    });
    MPVMediaLoadCoordinator mediaLoad;
    PlaybackTransportState transport = PlaybackTransportState::stable(PlaybackTransportMode::paused());
    MediaSessionID mediaSessionID { Uuid::random() };
    std::optional<PauseOperationIdentity> currentCorrection {};
    std::vector<std::string> calls;
    int stateChanges = 0;
    // Runs after a call is recorded, with its line.
    std::function<void(const std::string&)> during;

private:
    void record(std::string line)
    {
        // The line is copied into calls, so the text given to during stays valid even if the hook
        // triggers more calls and the vector reallocates. Lines from such nested calls come after
        // this one.
        calls.push_back(line);
        if (during) {
            during(line);
        }
    }
};

} // namespace orvan::test
