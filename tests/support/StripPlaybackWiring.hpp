#pragma once

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <QPointer>

#include <functional>
#include <memory>

namespace orvan::test {

// Wires a control strip to a playback as the window controller will: the
// playback's states and user-facing states reach the strip, settlements end
// its requested position, each display refresh refreshes the playhead
// presentation and hands it to the strip, the strip's opacity drives the
// video's backdrop, and (unless left out) the drawn playhead goes back to
// the playback, which protects a pause from rolling back with it. Each side
// is held weakly. Until the window controller exists.
class StripPlaybackWiring final {
public:
    struct Options {
        // The drawn playhead's three roads back to the playback: the sample
        // on every refresh, the sample on request, and the target lag.
        bool reportsDrawnPlayhead = true;
    };

    StripPlaybackWiring(ControlsView& strip, const std::shared_ptr<PlaybackControlling>& playback, Options options)
    {
        QPointer<ControlsView> weakStrip(&strip);
        std::weak_ptr<PlaybackControlling> weakPlayback(playback);
        const auto both = [weakStrip, weakPlayback](auto&& action) {
            const auto playback = weakPlayback.lock();
            if (weakStrip && playback)
                action(*weakStrip, *playback);
        };
        playback->setOnStateChange([both](const PlaybackState& state) {
            both([&](ControlsView& strip, PlaybackControlling& playback) {
                strip.setUserFacingPlaybackState(playback.userFacingPlaybackState());
                strip.setMovementRegime(playback.movementRegime());
                strip.setPlayheadPresentation(playback.playheadPresentation());
                strip.setPlaybackState(state);
            });
        });
        playback->setOnUserFacingPlaybackStateChange([weakStrip](UserFacingPlaybackState state) {
            if (weakStrip)
                weakStrip->setUserFacingPlaybackState(state);
        });
        const auto settled = [weakStrip](double position) {
            if (weakStrip)
                weakStrip->positionOperationSettled(position);
        };
        playback->setOnStableAnchorEstablished(settled);
        playback->setOnPositionOperationSettled(settled);
        strip.onDisplayRefresh = [both] {
            both([](ControlsView& strip, PlaybackControlling& playback) {
                playback.refreshPlayheadPresentation();
                strip.setMovementRegime(playback.movementRegime());
                strip.setPlayheadPresentation(playback.playheadPresentation());
            });
        };
        strip.playheadMediaSessionID = [weakPlayback]() -> std::optional<MediaSessionID> {
            const auto playback = weakPlayback.lock();
            return playback ? playback->playbackMediaSessionID() : std::nullopt;
        };
        strip.onBackdropAlphaChanged = [weakPlayback](double alpha) {
            if (const auto playback = weakPlayback.lock())
                playback->setControlsBackdrop(alpha);
        };
        strip.onPlayheadPresented = [observer = observer_, weakPlayback, reports = options.reportsDrawnPlayhead](
                                        const PresentedPlayheadSample& sample) {
            if (*observer)
                (*observer)(sample);
            if (const auto playback = weakPlayback.lock(); playback && reports)
                playback->playheadPresented(sample);
        };
        if (!options.reportsDrawnPlayhead)
            return;
        playback->setPresentedPlayhead([weakStrip]() -> std::optional<PresentedPlayheadSample> {
            return weakStrip ? weakStrip->presentedPlayheadSample() : std::nullopt;
        });
        playback->setPlayheadTargetLag([weakStrip] { return weakStrip ? weakStrip->playheadTargetLag() : 1.0; });
    }
    StripPlaybackWiring(const StripPlaybackWiring&) = delete;
    StripPlaybackWiring& operator=(const StripPlaybackWiring&) = delete;

    // Told every drawn sample the strip reports, whether or not it goes on.
    void setOnSample(std::function<void(const PresentedPlayheadSample&)> observer) { *observer_ = std::move(observer); }

private:
    std::shared_ptr<std::function<void(const PresentedPlayheadSample&)>> observer_
        = std::make_shared<std::function<void(const PresentedPlayheadSample&)>>();
};

} // namespace orvan::test
