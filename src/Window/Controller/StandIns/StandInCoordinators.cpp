#include "Window/Controller/StandIns/StandInCoordinators.hpp"

#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/StandIns/StandInPresentationCoordinator.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <cmath>

namespace orvan {

// MARK: - Geometry

void StandInGeometryCoordinator::applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window)
{
    mode_ = mode;
    WindowResizeRule rule;
    rule.minimum = AppPolicy::Window::minimumSize();
    if (mode.kind == PlayerResizeMode::Kind::video && mode.videoSize.width() > 0 && mode.videoSize.height() > 0)
        rule.aspect = mode.videoSize.width() / mode.videoSize.height();
    window.setResizeRule(rule);
}

void StandInGeometryCoordinator::updateForPlaybackState(const PlaybackState& state, bool, bool&)
{
    PlayerResizeMode mode { .kind = PlayerResizeMode::Kind::free };
    if (state.hasVideo() && state.videoSize && state.videoSize->width > 0 && state.videoSize->height > 0)
        mode = { .kind = PlayerResizeMode::Kind::video, .videoSize = QSizeF(state.videoSize->width, state.videoSize->height) };
    if (mode != mode_)
        applyResizeMode(mode, player_.playerWindow());
}

QSizeF StandInGeometryCoordinator::incomingVideoViewport(const QSizeF&, const std::optional<QRectF>&)
{
    return QSizeF(player_.playerWindow().size());
}

QRectF StandInGeometryCoordinator::fittedRestorationFrame(const QRectF&)
{
    return QRectF(player_.playerWindow().geometry());
}

QRectF StandInGeometryCoordinator::fittedRestorationFrame(std::string_view)
{
    return QRectF(player_.playerWindow().geometry());
}

// MARK: - History

MediaSnapshot StandInMediaHistoryCoordinator::currentSnapshot() const
{
    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    if (!state.url)
        return MediaSnapshot::empty;
    return {
        .url = state.url,
        .mediaState = player_.sessionPersistence().currentMediaState(),
        .isPaused = playback->userFacingPlaybackState() == UserFacingPlaybackState::paused,
        .windowFrame = QRectF(player_.playerWindow().geometry()),
    };
}

// MARK: - Volume

StandInVolumeCoordinator::StandInVolumeCoordinator(PlayerWindowController& player,
    std::function<void()> onGestureEnded)
    : player_(player)
    , onGestureEnded_(std::move(onGestureEnded))
    , isGestureEnabled_(player.persistence().isVolumeGestureControlEnabled())
    , mainIndicator_(new VolumeIndicatorView(player.scheduler(), player.playerWindow().frameClock(), &player.rootView()))
    , projectionIndicator_(std::make_unique<VolumeIndicatorView>(player.scheduler(), player.playerWindow().frameClock()))
{
}

StandInVolumeCoordinator::~StandInVolumeCoordinator() = default;

void StandInVolumeCoordinator::layout(const QRectF& bounds)
{
    mainIndicator_->layout(bounds);
    if (layoutProjectionIndicator_)
        layoutProjectionIndicator_();
}

void StandInVolumeCoordinator::observe(const PlaybackState& state)
{
    if (state.volume > 0)
        lastNonzeroVolume_ = state.volume;
    mainIndicator_->setMuted(state.isMuted);
}

// The projection's copy shows what the main one shows, at rest.
void StandInVolumeCoordinator::synchronizeProjectionIndicator()
{
    projectionIndicator_->setVolume(mainIndicator_->volume());
    projectionIndicator_->setMuted(mainIndicator_->isMuted());
    projectionIndicator_->setHidden(mainIndicator_->isHidden());
    if (layoutProjectionIndicator_)
        layoutProjectionIndicator_();
}

// One step of the policy's, within 0 to 100, on the playback in force.
void StandInVolumeCoordinator::adjust(double direction)
{
    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    if (!state.url)
        return;
    const double step = AppPolicy::Volume::step();
    if (!std::isfinite(step) || !std::isfinite(state.volume))
        return;
    setVolume(state.volume + direction * step);
}

void StandInVolumeCoordinator::setVolume(double volume)
{
    player_.playback()->setVolume(volume < 0 ? 0 : (volume > 100 ? 100 : volume));
}

void StandInVolumeCoordinator::handleGesture(double change, bool ended)
{
    if (!isGestureEnabled_)
        return;
    const PlaybackState state = player_.playback()->state();
    if (state.url && std::isfinite(change) && std::isfinite(state.volume))
        setVolume(state.volume + change);
    const double quiet = AppPolicy::Volume::Gesture::endDelay();
    gestureEndTimer_ = player_.scheduler().after(ended || !(quiet > 0) ? 0 : quiet, [this] {
        if (onGestureEnded_)
            onGestureEnded_();
    });
}

void StandInVolumeCoordinator::toggleMute()
{
    const auto& playback = player_.playback();
    if (playback->state().url)
        playback->setMuted(!playback->state().isMuted);
}

void StandInVolumeCoordinator::cancelAndHide()
{
    mainIndicator_->hide();
    projectionIndicator_->hide();
}

// MARK: - The factory

PlayerCoordinatorFactory PlayerCoordinatorFactory::standIns()
{
    const auto make = []<class T>(std::type_identity<T>) {
        return [](PlayerWindowController&) { return std::make_unique<T>(); };
    };
    return {
        .geometry = [](PlayerWindowController& player) { return std::make_unique<StandInGeometryCoordinator>(player); },
        .presentation
        = [](PlayerWindowController& player) { return std::make_unique<StandInPresentationCoordinator>(player); },
        .volume = [](PlayerWindowController& player, VolumeCoordinatorConnections connections) { return std::make_unique<StandInVolumeCoordinator>(player, std::move(connections.onGestureEnded)); },
        // Projection has its full form: the composition gives it.
        .projection = {},
        .videoClicks = make(std::type_identity<StandInVideoClickCoordinator>()),
        // The navigation and media replacement have their full forms: the
        // composition gives them.
        .navigation = {},
        .sessionPersistence = make(std::type_identity<StandInPersistenceCoordinator>()),
        .history = [](PlayerWindowController& player) { return std::make_unique<StandInMediaHistoryCoordinator>(player); },
        .mediaReplacement = {},
        // The gestures have their full form: the composition gives them.
        .gestures = {},
        .frameExport = make(std::type_identity<StandInFrameExportCoordinator>()),
        .speechAnalysis = make(std::type_identity<StandInSpeechAnalysisCoordinator>()),
        .automatedDiagnostics = make(std::type_identity<StandInAutomatedDiagnosticsCoordinator>()),
        // Track selection has its full form: the composition gives it.
        .trackSelection = {},
    };
}

} // namespace orvan
