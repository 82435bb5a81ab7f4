/*
 * Gives the reduced coordinators their few working parts and builds the factory table that creates
 * them for a window. Geometry turns each playback state into a resize mode, and that mode into the
 * window's resize rule; asked for a viewport or frame, it answers with what the window has now.
 * History gathers a snapshot from the playback, the session persistence and the window.
 */
#include "Window/Controller/StandIns/StandInCoordinators.hpp"

#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/StandIns/StandInPresentationCoordinator.hpp"
#include "Window/Views/PlayerRootView.hpp"

namespace orvan {

// MARK: - Geometry

void StandInGeometryCoordinator::applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window)
{
    // Remembered for updateForPlaybackState(), which compares against it and skips a mode already
    // applied.
    mode_ = mode;
    WindowResizeRule rule;
    rule.minimum = AppPolicy::Window::minimumSize();
    // Both sides are checked before the division. A 1920 by 1080 video gives an aspect of about
    // 1.78; otherwise the rule carries the minimum size alone.
    if (mode.kind == PlayerResizeMode::Kind::video && mode.videoSize.width() > 0 && mode.videoSize.height() > 0)
        rule.aspect = mode.videoSize.width() / mode.videoSize.height();
    window.setResizeRule(rule);
}

void StandInGeometryCoordinator::updateForPlaybackState(const PlaybackState& state, bool, bool&)
{
    PlayerResizeMode mode { .kind = PlayerResizeMode::Kind::free };
    // Video whose size is unknown or zero keeps the free mode until a later state brings a usable
    // size.
    if (state.hasVideo() && state.videoSize && state.videoSize->width > 0 && state.videoSize->height > 0)
        mode = { .kind = PlayerResizeMode::Kind::video, .videoSize = QSizeF(state.videoSize->width, state.videoSize->height) };
    // States can arrive often, so the window's rule is set again just when the mode differs.
    if (mode != mode_)
        applyResizeMode(mode, player_.playerWindow());
}

QSizeF StandInGeometryCoordinator::incomingVideoViewport(const QSizeF&, const std::optional<QRectF>&)
{
    // The incoming size is ignored: new video has to fit the window as it stands.
    return QSizeF(player_.playerWindow().size());
}

QRectF StandInGeometryCoordinator::fittedRestorationFrame(const QRectF&)
{
    // The saved frame is ignored, so restoring leaves the window where it is.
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
    // Without a URL there is nothing to return to, so the other sources are not asked.
    if (!state.url)
        return MediaSnapshot::empty;
    // The pause flag follows the user-facing state, so media being tracked is recorded as not
    // paused.
    return {
        .url = state.url,
        .mediaState = player_.sessionPersistence().currentMediaState(),
        .isPaused = playback->userFacingPlaybackState() == UserFacingPlaybackState::paused,
        .windowFrame = QRectF(player_.playerWindow().geometry()),
    };
}

// MARK: - The factory

PlayerCoordinatorFactory PlayerCoordinatorFactory::standIns()
{
    // The tag argument lets the lambda deduce T. The makers it returns ignore the player and need
    // a default constructor, so coordinators that take the player have their own lambdas below.
    const auto make = []<class T>(std::type_identity<T>) {
        return [](PlayerWindowController&) { return std::make_unique<T>(); };
    };
    return {
        .geometry = [](PlayerWindowController& player) { return std::make_unique<StandInGeometryCoordinator>(player); },
        .presentation
        = [](PlayerWindowController& player) { return std::make_unique<StandInPresentationCoordinator>(player); },
        // Volume and projection have their full forms: the composition gives them.
        .volume = {},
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
