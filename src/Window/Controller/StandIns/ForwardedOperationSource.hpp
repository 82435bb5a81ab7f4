#pragma once

#include "Playback/Model/Identities/PlaybackOperationSource.hpp"

namespace orvan {

// An operation source that is another's: every member of the source goes to
// the inner one, so that operations started through either reach the same
// interaction. Base is the source's interface (or one derived from it).
template <class Base>
class ForwardedOperationSource : public Base {
public:
    std::shared_ptr<PlaybackControlling> playback() const override { return inner().playback(); }
    bool isExportingFrame() const override { return inner().isExportingFrame(); }
    std::optional<double> currentTrackingRate() const override { return inner().currentTrackingRate(); }
    Uuid playbackInteractionID() const override { return inner().playbackInteractionID(); }
    void prepareForPlaybackOperation() override { inner().prepareForPlaybackOperation(); }
    void beginScrubbingPresentation(ScrubbingPresentation presentation) override
    {
        inner().beginScrubbingPresentation(presentation);
    }
    void presentOneShotScrubbingPosition(double from, double to) override
    {
        inner().presentOneShotScrubbingPosition(from, to);
    }
    void finishScrubbingPresentation(double position, ScrubbingPresentation presentation) override
    {
        inner().finishScrubbingPresentation(position, presentation);
    }
    void endTrackingOperation(bool resumePlayback) override { inner().endTrackingOperation(resumePlayback); }
    void applyTrackingSelection(const TrackingOperationSelection& selection) override
    {
        inner().applyTrackingSelection(selection);
    }
    void showPlaybackSpeed(double speed) override { inner().showPlaybackSpeed(speed); }

protected:
    // The source everything goes to.
    virtual PlaybackOperationSource& forwardedSource() const = 0;

private:
    PlaybackOperationSource& inner() const { return forwardedSource(); }
};

} // namespace orvan
