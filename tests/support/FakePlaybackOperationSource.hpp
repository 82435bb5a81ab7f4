#pragma once

#include "FakePlaybackControlling.hpp"
#include "Playback/Model/Identities/PlaybackOperationSource.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace orvan::test {

// An operation source that answers from its public fields and records every
// call into a call log, by default the log of the fake playback it is given,
// so one log shows the order of source and playback calls together.
// prepareForPlaybackOperation() starts a new interaction id, as the real
// source does.
class FakePlaybackOperationSource final : public PlaybackOperationSource {
public:
    explicit FakePlaybackOperationSource(std::shared_ptr<FakePlaybackControlling> playback);
    FakePlaybackOperationSource(std::shared_ptr<PlaybackControlling> playback, std::shared_ptr<CallLog> log);

    std::shared_ptr<PlaybackControlling> currentPlayback;
    bool exportingFrame = false;
    std::optional<double> trackingRate {};
    Uuid interactionID = Uuid::random();
    // The selections applied, in order, for tests that compare values.
    std::vector<TrackingOperationSelection> appliedSelections;

    const CallLog& calls() const { return *log_; }

    std::shared_ptr<PlaybackControlling> playback() const override { return currentPlayback; }
    bool isExportingFrame() const override { return exportingFrame; }
    std::optional<double> currentTrackingRate() const override { return trackingRate; }
    Uuid playbackInteractionID() const override { return interactionID; }

    void prepareForPlaybackOperation() override;
    void beginScrubbingPresentation(ScrubbingPresentation presentation) override;
    void presentOneShotScrubbingPosition(double from, double to) override;
    void finishScrubbingPresentation(double position, ScrubbingPresentation presentation) override;
    void endTrackingOperation(bool resumePlayback) override;
    void applyTrackingSelection(const TrackingOperationSelection& selection) override;
    void showPlaybackSpeed(double speed) override;

private:
    void record(std::string call) { log_->push_back(std::move(call)); }

    std::shared_ptr<CallLog> log_;
};

std::string describe(const TrackingOperationSelection& selection);

} // namespace orvan::test
