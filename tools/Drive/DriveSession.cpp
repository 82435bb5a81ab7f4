#include "DriveSession.hpp"

#include "BareDriveWindow.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "DriveTracks.hpp"
#include "DriveWindow.hpp"
#include "Playback/Engine/Loading/MediaReferenceList.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/PrintableText.hpp"
#include "ToolMainLoop.hpp"
#include "ToolPicture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "WindowInput.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace orvan::tools {

namespace {

// How long a request may take to end, past any time it asks for itself.
constexpr double requestLimit = 10;
// Opening waits for the engine to load the clip, which a busy machine slows.
constexpr double openLimit = 30;
constexpr double scrubTargetInterval = 0.05;

// One run: the window, its playback and the script's requests, each driven
// through the playback interface as a window drives it (or, in the window
// mode, as real input to the window), and each awaited through what the
// playback reports: its settlement callbacks, its stable anchor waits and
// the transition it says is in force. Which window it is stays behind the
// DriveWindow it is given.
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
            current_ = &request;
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
    PlaybackControlling& playback() { return *playback_; }
    bool programWindow() const { return options_.mode == DriveMode::window; }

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
        if (const auto failed = makeWindow())
            return failed;
        // Only a session opened now is judged at the end, never a file that
        // was there before (or that a link at the name leads to).
        PlaybackTrace::shared().start(traceFile());
        if (!PlaybackTrace::shared().isEnabled()) {
            err_ << "orvan-drive: the trace session could not be opened at " << printableText(traceFile().string())
                 << "\n";
            return DriveExit::unusable;
        }
        tracing_ = true;
        if (programWindow()) {
            if (const auto failed = prepareProgramWindow())
                return failed;
        } else {
            // Before the load, whose failures may be told at once.
            playback_ = window_.activePlayback();
            installCallbacks();
        }
        window_.open(options_.clip, [this](const std::string& reason) {
            if (!loadFailure_)
                loadFailure_ = reason;
        });
        // After the opening, which may have put the file on a playback of
        // its own and installed the window's callbacks on it: once that one
        // is the window's, its first picture is on screen.
        if (programWindow() && window_.isOpening) {
            runMainLoopUntil([this] { return !window_.isOpening() || loadFailure_; }, openLimit);
            ready_ = !window_.isOpening() && !loadFailure_;
        }
        if (programWindow()) {
            playback_ = window_.activePlayback();
            if (!playback_) {
                err_ << "orvan-drive: the window has no playback for " << printableText(options_.clip.string()) << "\n";
                return DriveExit::unusable;
            }
            installCallbacks();
        }
        if (!runMainLoopUntil([this] { return ready_ || loadFailure_; }, openLimit) || loadFailure_) {
            err_ << "orvan-drive: " << printableText(options_.clip.string()) << " cannot be played: "
                 << printableText(loadFailure_.value_or("it did not load within " + std::to_string(int(openLimit)) + " s"))
                 << "\n";
            return DriveExit::unusable;
        }
        restartLimit();
        if (!programWindow()) {
            playback().presentPreparedVideoFrame();
            playback().completePendingLoad();
        } else if (!restAtTheStart()) {
            err_ << "orvan-drive: " << printableText(options_.clip.string())
                 << " did not come to rest at its start within " << requestLimit << " s of loading\n";
            return DriveExit::unfinished;
        }
        restartLimit();
        if (!settled()) {
            err_ << "orvan-drive: " << printableText(options_.clip.string()) << " did not settle in its pause within "
                 << requestLimit << " s of loading\n";
            return DriveExit::unfinished;
        }
        if (programWindow() && options_.script.sizeGiven && !takeScriptSize()) {
            err_ << "orvan-drive: the player window did not take the size " << options_.script.width << "x"
                 << options_.script.height << " within " << requestLimit << " s\n";
            return DriveExit::unfinished;
        }
        return std::nullopt;
    }

    // The program's window sizes itself to the clip when it opens it; the
    // script's size is then given to it as a user leaves a window, without
    // its shape.
    bool takeScriptSize()
    {
        restartLimit();
        const QSize size(options_.script.width, options_.script.height);
        window_.window->resize(size);
        return until([&] { return window_.window->size() == size && view_->size() == size; }) && settled();
    }

    // The program's window is made as the program makes it, and shown once
    // the trace records, as the program shows it; the bare one is shown
    // with its playback made.
    std::optional<DriveExit> makeWindow()
    {
        if (programWindow()) {
            window_ = makeDriveWindow();
        } else {
            auto made = makeBareDriveWindow(options_.script.width, options_.script.height);
            if (const auto* failure = std::get_if<std::string>(&made)) {
                err_ << "orvan-drive: " << *failure << "\n";
                return DriveExit::unusable;
            }
            window_ = std::get<DriveWindow>(std::move(made));
        }
        view_ = dynamic_cast<MPVRenderView*>(window_.videoView);
        if (!window_.window || !window_.activePlayback || !window_.activePlayback() || !view_
            || !view_->framePipeline()) {
            err_ << "orvan-drive: no OpenGL video view could be shown\n";
            return DriveExit::unusable;
        }
        return std::nullopt;
    }

    std::optional<DriveExit> prepareProgramWindow()
    {
        if (!showExposed(*window_.window, options_.script.width, options_.script.height)) {
            err_ << "orvan-drive: the player window could not be shown\n";
            return DriveExit::unusable;
        }
        std::string reason;
        input_ = WindowInput::open(*window_.window, reason);
        if (!input_) {
            err_ << "orvan-drive: no real input can be given to the window: " << reason << "\n";
            return DriveExit::unusable;
        }
        return std::nullopt;
    }

    // However the window starts a file it opens (playing, as a rule), the
    // script starts paused on the first frame.
    bool restAtTheStart()
    {
        requestPaused(true);
        if (!settled())
            return false;
        if (playback().navigationPosition() == 0)
            return true;
        const auto settlements = positionSettlements_;
        playback().seek(0, true);
        return until([&] { return positionSettlements_ > settlements; }) && settled();
    }

    // Each callback of the playback watched after the one installed before
    // it (the window's), which keeps working as it did.
    template <typename Callback, typename Watch>
    static Callback chained(Callback installed, Watch watch)
    {
        return [installed = std::move(installed), watch = std::move(watch)](const auto&... values) {
            if (installed)
                installed(values...);
            watch(values...);
        };
    }

    void installCallbacks()
    {
        playback().setOnLoadFailure(chained(playback().onLoadFailure(),
            [this](const std::filesystem::path& file, const std::string& message) {
                if (loadFailure_)
                    return;
                if (MediaReferenceList::describes(file))
                    loadFailure_ = std::string(MediaReferenceList::reason);
                else
                    loadFailure_ = message.empty() ? std::string("the engine refused it") : message;
            }));
        playback().setOnVideoFrameReady(
            chained(playback().onVideoFrameReady(), [this](const std::filesystem::path&) { ready_ = true; }));
        // A sound file has no first picture: its loaded state is the sign.
        playback().setOnStateChange(chained(playback().onStateChange(), [this](const PlaybackState& state) {
            ++publications_;
            if (state.isAudioOnly())
                ready_ = true;
        }));
        playback().setOnPositionOperationSettled(
            chained(playback().onPositionOperationSettled(), [this](double) { ++positionSettlements_; }));
        playback().setOnCommittedScrubSettled(chained(playback().onCommittedScrubSettled(),
            [this](const CommittedScrubResult&) { ++scrubSettlements_; }));
    }

    // Through the window's operations when it offers them, so their guards
    // and its interface state follow as they do from its own controls.
    void requestPaused(bool paused)
    {
        if (auto* operations = window_.operations) {
            if (paused)
                PlaybackOperations::pause(*operations);
            else
                PlaybackOperations::play(*operations);
            return;
        }
        playback().setPaused(paused);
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
        requestPaused(false);
        return ended(movingOrSettledAtTheEnd());
    }

    std::optional<DriveExit> perform(const DriveAction::Pause&)
    {
        requestPaused(true);
        return ended(settled());
    }

    // As the space bar does it.
    std::optional<DriveExit> perform(const DriveAction::Toggle&)
    {
        const bool pausing = isMoving(playback().userFacingPlaybackState());
        requestPaused(pausing);
        return ended(pausing ? settled() : movingOrSettledAtTheEnd());
    }

    std::optional<DriveExit> perform(const DriveAction::Wait& wait)
    {
        pass(wait.seconds);
        return std::nullopt;
    }

    // In the program's window also until its strip has let go of every
    // jump and request the keys made.
    std::optional<DriveExit> perform(const DriveAction::Settle&)
    {
        return ended(until([this] { return atRest() && presentationSettled(); }));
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
        const auto scrubs = scrubSettlements_;
        // An exact seek as the window's one-shot jumps make it; a keyframe
        // seek has no operation of the window's and goes to the playback.
        if (auto* operations = window_.operations; operations && seek.exact)
            ScrubbingOperations::scrubToPosition(*operations, seek.to, std::nullopt);
        else
            playback().seek(seek.to, seek.exact);
        return ended(
            until([&] { return positionSettlements_ > settlements || scrubSettlements_ > scrubs; }) && settled());
    }

    // As a drag over the timeline does it: the engine held still for the
    // scrub, each target replacing the last, and the drag's end committing
    // the last target, to play on from there when the playback was playing.
    std::optional<DriveExit> perform(const DriveAction::Scrub& scrub)
    {
        if (auto* operations = window_.operations)
            return scrubThrough(*operations, scrub);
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

    // The same through the window's scrubbing, as its timeline drives it:
    // exact with the frames on the way, the last target committed.
    std::optional<DriveExit> scrubThrough(PlaybackOperationSource& operations, const DriveAction::Scrub& scrub)
    {
        const auto settlements = scrubSettlements_;
        if (!ScrubbingOperations::startScrubbing(operations, ScrubbingPresentation::directControl))
            return ended(false);
        for (const double target : scrub.targets) {
            ScrubbingOperations::updateScrubbing(operations, target, false, std::nullopt,
                ApproximateSeekPolicy::exactWithIntermediaryFrames());
            pass(scrubTargetInterval);
        }
        restartLimit();
        ScrubbingOperations::endScrubbing(operations, scrub.targets.back(), ScrubbingPresentation::directControl,
            CommittedScrubPurpose::position(), playback().state().hasVideo());
        return ended(until([&] { return scrubSettlements_ > settlements; }) && settled());
    }

    std::optional<DriveExit> perform(const DriveAction::Track& track)
    {
        const bool wasPlaying = playback().userFacingPlaybackState() == UserFacingPlaybackState::playing;
        auto* operations = window_.operations;
        if (operations)
            PlaybackOperations::selectTrackingRate(track.rate, *operations);
        else
            playback().setTrackingRate(track.rate);
        pass(track.seconds);
        restartLimit();
        // Tracking that reached an end of the clip has ended already.
        if (playback().selectedTrackingRate()) {
            if (operations)
                operations->endTrackingOperation(wasPlaying);
            else
                playback().endTracking(playback().navigationPosition(), wasPlaying);
        }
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
        auto* window = dynamic_cast<PlayerWindow*>(window_.window);
        if (!window) {
            err_ << "orvan-drive: line " << current_->line << ": this window has no edges of a player window\n";
            return DriveExit::unusable;
        }
        // The program's window keeps to the video's shape by itself.
        if (!programWindow()) {
            const auto state = playback().state();
            WindowResizeRule rule = window->resizeHandles().rule();
            if (state.videoSize && state.videoSize->width > 0 && state.videoSize->height > 0)
                rule.aspect = state.videoSize->width / state.videoSize->height;
            window->setResizeRule(rule);
        }
        QWidget& edge = window->resizeHandles().handle(ResizeEdge::right);
        const QPointF grab = edge.mapToGlobal(QPointF(edge.rect().center()));
        const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, edge.mapFromGlobal(global), global, button, held, Qt::NoModifier);
            QApplication::sendEvent(&edge, &event);
        };
        const double travel = resize.width - window->width();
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
        return written(picture, capture.name);
    }

    std::optional<DriveExit> perform(const DriveAction::WindowCapture& capture)
    {
        return written(input_->capture(), capture.name);
    }

    // The window keeps showing the file playing until the opened one's
    // first picture replaces it; from then on every request is the new
    // file's playback's.
    std::optional<DriveExit> perform(const DriveAction::Open& open)
    {
        loadFailure_.reset();
        window_.open(open.file, [this](const std::string& reason) {
            if (!loadFailure_)
                loadFailure_ = reason;
        });
        if (window_.isOpening && !until([this] { return !window_.isOpening() || loadFailure_.has_value(); }))
            return DriveExit::unfinished;
        // The window's alert, which the user answers and goes on: the file
        // shown before plays on.
        if (loadFailure_) {
            err_ << "orvan-drive: line " << current_->line << ": alert: " << printableText(open.file.string())
                 << " cannot be opened: " << printableText(*loadFailure_) << "\n";
            return std::nullopt;
        }
        playback_ = window_.activePlayback();
        installCallbacks();
        return std::nullopt;
    }

    // The window's own playback stays, empty, for the next file.
    std::optional<DriveExit> perform(const DriveAction::Close&)
    {
        window_.close();
        return std::nullopt;
    }

    // Opened as a user opens it, by a click on its title in the bar.
    std::optional<DriveExit> perform(const DriveAction::Menu& request)
    {
        QMenuBar* bar = window_.menuBar;
        QAction* top = menuTitled(bar, request.title);
        if (!top) {
            err_ << "orvan-drive: line " << current_->line << ": the window has no menu \"" << printableText(request.title)
                 << "\"\n";
            return DriveExit::unusable;
        }
        QMenu& menu = *top->menu();
        const QPoint title = bar->mapTo(window_.window, bar->actionGeometry(top).center());
        if (const auto failed = inputEnded(input_->click({ title.x(), title.y() }, 1, false, requestLimit)))
            return failed;
        if (!until([&] { return menu.isVisible(); }))
            return DriveExit::unfinished;
        pass(0.2);
        menuLines_ = menuItemLines(menu);
        const QRect area = window_.window->frameGeometry().united(menu.geometry());
        const auto failed = written(window_.window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
            request.name);
        menu.hide();
        return failed ? failed : ended(until([&] { return !menu.isVisible(); }));
    }

    std::optional<DriveExit> perform(const DriveAction::Attach& attach)
    {
        window_.answerAttachPanel({ attach.file });
        window_.perform("attachSubtitles:");
        // The engine adds the file on its own time; its track list is read
        // only when asked for, as the menus and keys ask for it.
        return ended(until([&] {
            playback().refreshTrackList();
            return listsAddedFile(playback().state(), attach.file);
        }));
    }

    std::optional<DriveExit> perform(const DriveAction::Detach&)
    {
        window_.perform("detachSubtitles:");
        return ended(until([&] {
            playback().refreshTrackList();
            return !listsAddedFile(playback().state(), std::nullopt);
        }));
    }

    std::optional<DriveExit> perform(const DriveAction::Remember& remember)
    {
        window_.rememberAudioTrack(remember.file, remember.audioTrack);
        return std::nullopt;
    }

    std::optional<DriveExit> written(const QImage& picture, const std::string& name)
    {
        const auto file = options_.outputDirectory / (name + ".png");
        if (picture.isNull() || !writePNG(picture, file)) {
            err_ << "orvan-drive: could not write " << printableText(file.string()) << "\n";
            return DriveExit::unusable;
        }
        return std::nullopt;
    }

    std::optional<DriveExit> perform(const DriveAction::Key& key)
    {
        return inputEnded(input_->key(key.key, 0, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Hold& hold)
    {
        return inputEnded(input_->key(hold.key, hold.seconds, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Press& press)
    {
        return inputEnded(input_->press(press.key, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Release& release)
    {
        return inputEnded(input_->release(release.key, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Elsewhere&)
    {
        return inputEnded(input_->elsewhere(requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Click& click)
    {
        return inputEnded(input_->click(click.at, click.count, click.right, requestLimit, click.apart));
    }

    std::optional<DriveExit> perform(const DriveAction::Scroll& scroll)
    {
        using Direction = DriveAction::Scroll::Direction;
        const unsigned button = scroll.direction == Direction::up ? 4
            : scroll.direction == Direction::down                 ? 5
            : scroll.direction == Direction::left                 ? 6
                                                                  : 7;
        return inputEnded(input_->scroll(scroll.at, button, scroll.count, scroll.shift, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Move& move)
    {
        return inputEnded(input_->move(move.to, requestLimit));
    }

    std::optional<DriveExit> perform(const DriveAction::Drag& drag)
    {
        return inputEnded(input_->drag(drag.from, drag.to, drag.seconds, requestLimit));
    }

    std::optional<DriveExit> inputEnded(WindowInput::Outcome outcome)
    {
        const auto named = [this] {
            return "orvan-drive: line " + std::to_string(current_->line) + ": \"" + printableText(current_->text)
                + "\" ";
        };
        switch (outcome) {
        case WindowInput::Outcome::handled:
            return std::nullopt;
        case WindowInput::Outcome::unseen:
            return DriveExit::unfinished;
        case WindowInput::Outcome::outside:
            err_ << named() << "points outside the window, which is " << window_.window->width() << "x"
                 << window_.window->height() << " now\n";
            return DriveExit::unusable;
        case WindowInput::Outcome::noKey:
            err_ << named() << "names a key the X server's keyboard does not have\n";
            return DriveExit::unusable;
        }
        return DriveExit::unusable;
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
        return until([&] { return answer->has_value(); }) && **answer && until([this] { return presentationSettled(); });
    }

    // The window has done presenting a jump: its timeline's requested
    // position confirmed or gone (the bare window has none).
    bool presentationSettled() const
    {
        return !window_.positionPresentationIsSettled || window_.positionPresentationIsSettled();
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
        if (std::holds_alternative<DriveAction::Hold>(request.action))
            line["repeats"] = input_->repeats();
        if (programWindow()) {
            describeProgramWindow(line, window_, state);
            if (menuLines_)
                line["menu"] = *std::exchange(menuLines_, std::nullopt);
        }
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
        input_.reset();
        view_ = nullptr;
        // The window shuts its playback down and is the last to hold it.
        playback_.reset();
        window_.owner.reset();
        window_ = {};
    }

    const DriveOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    DriveWindow window_;
    // The window's active playback, from the opening on.
    std::shared_ptr<PlaybackControlling> playback_;
    // The window's.
    MPVRenderView* view_ = nullptr;
    // Real input to the program's window.
    std::unique_ptr<WindowInput> input_;
    // The request being performed.
    const DriveRequest* current_ = nullptr;
    bool tracing_ = false;
    bool ready_ = false;
    std::optional<std::string> loadFailure_;
    // The items of the menu the request opened, for its line.
    std::optional<std::vector<std::string>> menuLines_;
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
