#pragma once

#include "FakePlaybackOperationSource.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <memory>
#include <optional>

namespace orvan::test {

// Wires a control strip's timeline scrubs to a playback through the
// scrubbing operations, as the navigation coordinator will: a press starts
// a scrub that the strip presents itself, each new position goes to the
// playback (exact, with the frames on the way, at the press; as an ordered
// preview in the direction of the drag), and the release commits the
// requested position, or, when the playhead never moved, ends where the
// playback stands. The operations reach the playback over a test source.
// Until the navigation coordinator exists.
class StripScrubWiring final {
public:
    StripScrubWiring(ControlsView& strip, const std::shared_ptr<PlaybackControlling>& playback)
        : source_(std::make_shared<FakePlaybackOperationSource>(playback, std::make_shared<CallLog>()))
    {
        using Direction = OrderedFramePresentation::Direction;
        const std::weak_ptr<FakePlaybackOperationSource> weakSource = source_;
        strip.onScrubBegan = [weakSource] {
            if (const auto source = weakSource.lock())
                ScrubbingOperations::startScrubbing(*source, ScrubbingPresentation::directControl);
        };
        strip.onScrubChanged = [weakSource](double position, std::optional<Direction> direction) {
            if (const auto source = weakSource.lock())
                ScrubbingOperations::updateScrubbing(*source, position, false, direction,
                    direction ? ApproximateSeekPolicy::orderedPreview()
                              : ApproximateSeekPolicy::exactWithIntermediaryFrames());
        };
        strip.onScrubEnded = [weakSource](std::optional<double> position) {
            const auto source = weakSource.lock();
            const auto playback = source ? source->playback() : nullptr;
            if (!playback)
                return;
            const PlaybackState state = playback->state();
            ScrubbingOperations::endScrubbing(*source, position.value_or(state.position),
                ScrubbingPresentation::directControl, CommittedScrubPurpose::position(),
                position && state.hasVideo());
        };
        playback->setOnCommittedScrubSettled([weakSource](const CommittedScrubResult& result) {
            if (const auto source = weakSource.lock())
                ScrubbingOperations::committedScrubbingSettled(*source, result);
        });
    }
    StripScrubWiring(const StripScrubWiring&) = delete;
    StripScrubWiring& operator=(const StripScrubWiring&) = delete;

    // What the operations asked of the source, in order.
    const CallLog& sourceCalls() const { return source_->calls(); }

private:
    std::shared_ptr<FakePlaybackOperationSource> source_;
};

} // namespace orvan::test
