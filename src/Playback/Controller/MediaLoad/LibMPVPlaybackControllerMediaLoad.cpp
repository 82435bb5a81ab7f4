/*
 * Connects the media load sequence to the controller through a small adapter that passes requests
 * on to the projector, the frame router, the tracking and the position operations. The sequence is
 * built from components the controller already has and reaches the adapter through a pointer that
 * shares the controller's ownership. A file that moves on disk is handled apart from this, by
 * changing the recorded path alone.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Controller/MediaLoad/MediaLoadHost.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

// The media load sequence's side of the controller: what a load asks of the
// playback it loads into, the reset of every component for other media, and
// a file moved on disk.
namespace orvan {

class LibMPVPlaybackController::MediaLoadSide final : public MediaLoadHost {
public:
    explicit MediaLoadSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    void reportPreparedVideoFrameIfPossible() override { controller_.reportPreparedVideoFrameIfPossible(); }
    void mediaLoadFailed(const std::filesystem::path& url, const std::string& message) override
    {
        // The failure callback is optional; without one the message goes no further.
        if (controller_.onLoadFailure_) {
            controller_.onLoadFailure_(url, message);
        }
    }
    double projectedPosition() override { return controller_.positionProjector_->positionProjection(std::nullopt).position; }
    bool awaitsFirstActivatedFrame() const override { return controller_.framePublicationRouter_->awaitsFirstActivatedFrame(); }
    void endTracking() override { controller_.tracking_.end(); }
    void acquirePositionAfterRecovery(double position) override
    {
        auto& operations = controller_.positionOperations();
        // With no operation active, the recovered position is sought directly. An active one keeps
        // its own target, and its outstanding seeks are sent again instead.
        if (!operations.hasActiveOperation()) {
            operations.seek(position, true);
        } else {
            operations.sendPositionSeekIfPossible();
            operations.sendNextInteractiveSeek();
        }
    }

private:
    // A plain reference is enough, because the controller holds this object and the sequence locks
    // the controller's ownership before its callbacks use the host.
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned: the sequence's callbacks hold it weakly.
void LibMPVPlaybackController::makeMediaLoadSequence()
{
    mediaLoadSide_ = std::make_shared<MediaLoadSide>(*this);
    // The host pointer points at the adapter but counts as ownership of the controller, so locking
    // it keeps the controller alive. The comma expression calls the accessor first and then passes
    // the member, which must be set by that time.
    mediaLoadSequence_ = std::make_unique<MPVMediaLoadSequence>(MPVMediaLoadSequence::Collaborators {
        .host = std::shared_ptr<MediaLoadHost>(shared_from_this(), mediaLoadSide_.get()),
        .components = components(),
        .teardown = teardown(),
        .engine = *engine_,
        .core = *core_,
        .scheduler = scheduler_,
        .decoderExecution = decoderExecution_,
        .renderView = renderView_,
        .presentation = mainPresentation_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .positionCommands = positionCommands(),
        .audioPreviews = audioPreviewManager_,
        .diagnosticSessionID = diagnosticSessionID_,
    });
    mediaLoadSequence_->installEvidenceLossHandler();
}

bool LibMPVPlaybackController::relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Paths are compared as written, without normalising: "/a/b.mkv" does not match
    // "/a/../a/b.mkv". With no media, or with another file, nothing changes and the result is
    // false.
    if (!core_->state().url || *core_->state().url != from) {
        return false;
    }
    core_->editState().url = to;
    return true;
}

} // namespace orvan
