#include "DriveSession.hpp"

#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Loading/MediaReferenceList.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/PrintableText.hpp"
#include "ToolMainLoop.hpp"
#include "ToolPicture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvan::tools {

namespace {

// How long a request may take to end, past any time it asks for itself.
constexpr double requestLimit = 10;
// Opening waits for the engine to load the clip, which a busy machine slows.
constexpr double openLimit = 30;
constexpr double scrubTargetInterval = 0.05;

// One run: the view, the controller and the script's requests, each driven
// through the playback interface as a window drives it, and each awaited
// through what the playback reports: its settlement callbacks, its stable
// anchor waits and the transition it says is in force.
class DriveSession final {
public:
    DriveSession(const DriveOptions& options, std::ostream& out, std::ostream& err)
        : options_(options)
        , out_(out)
        , err_(err)
    {
    }
    ~DriveSession() { shutdown(); }
    DriveSession(const DriveSession&) = delete;
    DriveSession& operator=(const DriveSession&) = delete;

    DriveExit run()
    {
        if (const auto failed = open())
            return finish(*failed);
        for (const auto& request : options_.script.requests) {
            QElapsedTimer took;
            took.start();
            if (const auto failed = perform(request)) {
                if (*failed == DriveExit::unfinished)
                    err_ << "orvan-drive: line " << request.line << ": \"" << printableText(request.text)
                         << "\" did not end within " << requestLimit << " s; the playback stands so:\n"
                         << playback().playbackDiagnosticsSnapshot().displayText() << "\n";
                return finish(*failed);
            }
            awaitPublication();
            report(request, took.elapsed());
        }
        return finish(DriveExit::success);
    }

private:
    PlaybackControlling& playback() { return *controller_; }

    std::optional<DriveExit> open()
    {
        std::error_code failure;
        std::filesystem::create_directories(options_.outputDirectory, failure);
        if (failure || !std::filesystem::is_directory(options_.outputDirectory, failure)) {
            err_ << "orvan-drive: cannot create " << printableText(options_.outputDirectory.string()) << "\n";
            return DriveExit::unusable;
        }
        if (const auto reason = unwritableReason(options_.outputDirectory)) {
            err_ << "orvan-drive: cannot write in " << printableText(options_.outputDirectory.string()) << ": "
                 << *reason << "\n";
            return DriveExit::unusable;
        }
        // The video fills a player window, whose edges resize it as the
        // player's do: in the video's shape, rendered anew at the release.
        window_ = std::make_unique<PlayerWindow>();
        window_->setWindowTitle("orvan-drive");
        view_ = new MPVRenderView(&window_->rootView());
        view_->setAttribute(Qt::WA_TransparentForMouseEvents);
        window_->rootView().onLayout = [this] { view_->setGeometry(window_->rootView().rect()); };
        window_->onLiveResizeBegan = [this] { view_->beginLiveResize(); };
        window_->onLiveResizeEnded = [this] { view_->endLiveResize(); };
        if (!view_->framePipeline() || !showExposed(*window_, options_.script.width, options_.script.height)) {
            err_ << "orvan-drive: no OpenGL video view could be shown\n";
            return DriveExit::unusable;
        }
        controller_ = LibMPVPlaybackController::create(*view_, nullptr, nullptr, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        if (!controller_->engineHandle() || !controller_->renderContext()) {
            err_ << "orvan-drive: the playback engine could not be started\n";
            return DriveExit::unusable;
        }
        installCallbacks();
        // Only a session opened now is judged at the end, never a file that
        // was there before (or that a link at the name leads to).
        PlaybackTrace::shared().start(traceFile());
        if (!PlaybackTrace::shared().isEnabled()) {
            err_ << "orvan-drive: the trace session could not be opened at " << printableText(traceFile().string())
                 << "\n";
            return DriveExit::unusable;
        }
        tracing_ = true;

        playback().activateVideoRenderer([] {});
        playback().load(options_.clip, std::nullopt, 1, true, false);
        if (!runMainLoopUntil([this] { return ready_ || loadFailure_; }, openLimit) || loadFailure_) {
            err_ << "orvan-drive: " << printableText(options_.clip.string()) << " cannot be played: "
                 << printableText(loadFailure_.value_or("it did not load within " + std::to_string(int(openLimit)) + " s"))
                 << "\n";
            return DriveExit::unusable;
        }
        playback().presentPreparedVideoFrame();
        playback().completePendingLoad();
        restartLimit();
        if (!settled()) {
            err_ << "orvan-drive: " << printableText(options_.clip.string()) << " did not settle in its pause within "
                 << requestLimit << " s of loading\n";
            return DriveExit::unfinished;
        }
        return std::nullopt;
    }

    void installCallbacks()
    {
        playback().setOnLoadFailure([this](const std::filesystem::path& file, const std::string& message) {
            if (MediaReferenceList::describes(file))
                loadFailure_ = std::string(MediaReferenceList::reason);
            else
                loadFailure_ = message.empty() ? std::string("the engine refused it") : message;
        });
        playback().setOnVideoFrameReady([this](const std::filesystem::path&) { ready_ = true; });
        // A sound file has no first picture: its loaded state is the sign.
        playback().setOnStateChange([this](const PlaybackState& state) {
            ++publications_;
            if (state.isAudioOnly())
                ready_ = true;
        });
        playback().setOnPositionOperationSettled([this](double) { ++positionSettlements_; });
        playback().setOnCommittedScrubSettled([this](const CommittedScrubResult&) { ++scrubSettlements_; });
    }

    // None when the request ended.
    std::optional<DriveExit> perform(const DriveRequest& request)
    {
        restartLimit();
        return std::visit([this](const auto& action) { return perform(action); }, request.action);
    }

    static std::optional<DriveExit> ended(bool ended)
    {
        return ended ? std::nullopt : std::optional(DriveExit::unfinished);
    }

    // Where nothing follows (a still image, the last frame, the end) a play
    // ends paused at the end, as playing into the end does.
    std::optional<DriveExit> perform(const DriveAction::Play&)
    {
        playback().setPaused(false);
        return ended(movingOrSettledAtTheEnd());
    }

    std::optional<DriveExit> perform(const DriveAction::Pause&)
    {
        playback().setPaused(true);
        return ended(settled());
    }

    // As the space bar does it.
    std::optional<DriveExit> perform(const DriveAction::Toggle&)
    {
        const bool pausing = isMoving(playback().userFacingPlaybackState());
        playback().setPaused(pausing);
        return ended(pausing ? settled() : movingOrSettledAtTheEnd());
    }

    std::optional<DriveExit> perform(const DriveAction::Wait& wait)
    {
        pass(wait.seconds);
        return std::nullopt;
    }

    std::optional<DriveExit> perform(const DriveAction::Settle&)
    {
        return ended(until([this] { return atRest(); }));
    }

    std::optional<DriveExit> perform(const DriveAction::Step& step)
    {
        const auto direction = step.forward ? KeyboardNavigationDirection::forward : KeyboardNavigationDirection::backward;
        for (int index = 0; index < step.count; ++index) {
            restartLimit();
            playback().stepFrame(direction, std::nullopt);
            if (!settled())
                return DriveExit::unfinished;
        }
        return std::nullopt;
    }

    std::optional<DriveExit> perform(const DriveAction::Seek& seek)
    {
        const auto settlements = positionSettlements_;
        playback().seek(seek.to, seek.exact);
        return ended(until([&] { return positionSettlements_ > settlements; }) && settled());
    }

    // As a drag over the timeline does it: the engine held still for the
    // scrub, each target replacing the last, and the drag's end committing
    // the last target, to play on from there when the playback was playing.
    std::optional<DriveExit> perform(const DriveAction::Scrub& scrub)
    {
        const bool wasMoving = isMoving(playback().userFacingPlaybackState());
        const auto settlements = scrubSettlements_;
        playback().setScrubbing(true);
        playback().pauseEngineForScrubbing();
        playback().beginScrubPositionSession();
        for (const double target : scrub.targets) {
            playback().replaceScrubPositionTarget(target, false, std::nullopt);
            pass(scrubTargetInterval);
        }
        restartLimit();
        if (wasMoving)
            playback().finishPlayingScrubPosition(scrub.targets.back());
        else
            playback().finishScrubPositionAsPaused(scrub.targets.back());
        playback().setScrubbing(false);
        return ended(until([&] { return scrubSettlements_ > settlements; }) && settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Track& track)
    {
        const bool wasPlaying = playback().userFacingPlaybackState() == UserFacingPlaybackState::playing;
        playback().setTrackingRate(track.rate);
        pass(track.seconds);
        restartLimit();
        // Tracking that reached an end of the clip has ended already.
        if (playback().selectedTrackingRate())
            playback().endTracking(playback().navigationPosition(), wasPlaying);
        return ended(until([this] { return !playback().selectedTrackingRate(); }) && settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Speed& speed)
    {
        playback().setSpeed(speed.rate);
        return ended(settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Subtitle& subtitle)
    {
        playback().selectSubtitleTrack(subtitle.id);
        return ended(settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Subtitles& subtitles)
    {
        playback().setSubtitlesVisible(subtitles.visible);
        return ended(settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Lift& lift)
    {
        playback().setSubtitleMarginOffset(lift.offset);
        return ended(settled());
    }

    // Presses the right edge, drags it in ten steps (each one a frame of the
    // main loop apart) and lets go, as a user does.
    std::optional<DriveExit> perform(const DriveAction::Resize& resize)
    {
        const auto state = playback().state();
        WindowResizeRule rule = window_->resizeHandles().rule();
        if (state.videoSize && state.videoSize->width > 0 && state.videoSize->height > 0)
            rule.aspect = state.videoSize->width / state.videoSize->height;
        window_->setResizeRule(rule);
        QWidget& edge = window_->resizeHandles().handle(ResizeEdge::right);
        const QPointF grab = edge.mapToGlobal(QPointF(edge.rect().center()));
        const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, edge.mapFromGlobal(global), global, button, held, Qt::NoModifier);
            QApplication::sendEvent(&edge, &event);
        };
        const double travel = resize.width - window_->width();
        send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            send(QEvent::MouseMove, grab + QPointF(travel * step / 10, 0), Qt::NoButton, Qt::LeftButton);
            runMainLoopUntil([] { return false; }, 1.0 / 60);
        }
        send(QEvent::MouseButtonRelease, grab + QPointF(travel, 0), Qt::LeftButton, Qt::NoButton);
        return ended(until([this] { return !view_->inLiveResize() && view_->hasDrawnFrame(); }));
    }

    std::optional<DriveExit> perform(const DriveAction::Capture& capture)
    {
        auto picture = view_->grabFramebuffer();
        const QSize size(view_->width(), view_->height());
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto file = options_.outputDirectory / (capture.name + ".png");
        if (picture.isNull() || !writePNG(picture, file)) {
            err_ << "orvan-drive: could not write " << printableText(file.string()) << "\n";
            return DriveExit::unusable;
        }
        return std::nullopt;
    }

    // No transition in force, no frame step waiting and no scrub held.
    bool atRest()
    {
        return playback().movementRegime() != PlaybackMovementRegime::goalDirected && !playback().hasPendingFrameSteps()
            && !playback().isScrubbing();
    }

    // At rest, and when paused, on a stable anchor the playback confirms.
    bool settled()
    {
        if (!until([this] { return atRest(); }))
            return false;
        if (isMoving(playback().userFacingPlaybackState()))
            return true;
        const auto answer = std::make_shared<std::optional<bool>>();
        playback().waitForStablePlaybackAnchor(Continuation<bool>([answer](bool established) { *answer = established; }));
        return until([&] { return answer->has_value(); }) && **answer;
    }

    // Moving on a clock of its own, with no transition left in force.
    bool movesOnItsOwnClock()
    {
        const auto regime = playback().movementRegime();
        return atRest() && (regime == PlaybackMovementRegime::primaryClock || regime == PlaybackMovementRegime::logicalClock);
    }

    bool movingOrSettledAtTheEnd()
    {
        if (!until([this] { return !isMoving(playback().userFacingPlaybackState()) || movesOnItsOwnClock(); }))
            return false;
        return isMoving(playback().userFacingPlaybackState()) || settled();
    }

    // The playback publishes its state on its own beat, a little after a
    // request has ended (a frame step's anchor, the engine's pause flag).
    // What a request left is read once the published state agrees with where
    // the playback rests, or after two publications at most.
    void awaitPublication()
    {
        const auto from = publications_;
        runMainLoopUntil([&] { return publishedAgrees() || publications_ >= from + 2; }, requestLimit);
    }

    bool publishedAgrees()
    {
        const auto state = playback().state();
        if (isMoving(playback().userFacingPlaybackState()))
            return !state.isPaused;
        return state.isPaused && state.position == playback().navigationPosition();
    }

    std::filesystem::path traceFile() const { return options_.outputDirectory / "trace.jsonl"; }

    // Why nothing can be written in the folder (a read-only file system,
    // missing permission), found by writing there; none when it can be.
    static std::optional<std::string> unwritableReason(const std::filesystem::path& folder)
    {
        std::string probe = (folder / ".orvan-drive.XXXXXX").string();
        const int descriptor = ::mkstemp(probe.data());
        if (descriptor < 0)
            return std::error_code(errno, std::generic_category()).message();
        ::close(descriptor);
        ::unlink(probe.c_str());
        return std::nullopt;
    }

    void restartLimit() { requestTime_.start(); }

    bool until(const std::function<bool()>& condition)
    {
        const double left = requestLimit - requestTime_.elapsed() / 1000.0;
        return runMainLoopUntil(condition, left > 0 ? left : 0);
    }

    // Real time with the main loop running.
    static void pass(double seconds)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        runMainLoopUntil([&] { return elapsed.elapsed() >= seconds * 1000; }, seconds + 1);
    }

    void report(const DriveRequest& request, std::int64_t milliseconds)
    {
        const auto state = playback().state();
        nlohmann::ordered_json line;
        line["line"] = request.line;
        line["request"] = request.text;
        line["position"] = state.position;
        line["paused"] = state.isPaused;
        line["milliseconds"] = milliseconds;
        out_ << line.dump() << std::endl;
    }

    // Closes the session and, after a script that ran through, judges it.
    DriveExit finish(DriveExit exit)
    {
        const auto trace = traceFile();
        const bool traced = tracing_;
        shutdown();
        if (exit != DriveExit::success || !traced)
            return exit;
        std::ostringstream report;
        const std::vector<std::string> arguments { trace.string() };
        if (PlaybackTraceCheckCommand::run(arguments, report, report) == PlaybackTraceCheckCommand::exitClean)
            return DriveExit::success;
        err_ << report.str();
        return DriveExit::traceIssues;
    }

    void shutdown()
    {
        if (tracing_) {
            PlaybackTrace::shared().stop(false);
            tracing_ = false;
        }
        if (controller_) {
            controller_->shutdown();
            controller_.reset();
        }
        window_.reset();
        view_ = nullptr;
    }

    const DriveOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<PlayerWindow> window_;
    // The window's.
    MPVRenderView* view_ = nullptr;
    std::shared_ptr<LibMPVPlaybackController> controller_;
    bool tracing_ = false;
    bool ready_ = false;
    std::optional<std::string> loadFailure_;
    int publications_ = 0;
    int positionSettlements_ = 0;
    int scrubSettlements_ = 0;
    QElapsedTimer requestTime_;
};

} // namespace

DriveExit runDriveSession(const DriveOptions& options, std::ostream& out, std::ostream& err)
{
    DriveSession session(options, out, err);
    return session.run();
}

} // namespace orvan::tools
