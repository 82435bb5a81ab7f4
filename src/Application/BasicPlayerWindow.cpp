/*
 * Plays one file at a time in a plain window, from opening through playback to failure. A file
 * given before the first show waits, because showing the window is what activates the video
 * renderer. Loading only prepares the file; playback starts when a callback reports the first
 * picture or an audio-only state. Failures to resolve and failures to load meet in one report,
 * which may close the window.
 */
#include "Application/BasicPlayerWindow.hpp"

#include "Platform/Log.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/MPVRenderView.hpp"

#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <mpv/client.h>
#include <system_error>

namespace orvan {

namespace {

constexpr double seekStep = 5;

// The reason line for a file that could not be played, in the user's words.
// The engine's own error texts are wrapped in what they mean for the file;
// the playback's own messages stand as they are.
std::string failureReason(const std::filesystem::path& file, const std::string& message)
{
    // The failure callback delivers text, not a code, so codes are recognized by comparing their
    // texts.
    const auto engineText = [&](int code) { return message == mpv_error_string(code); };
    std::error_code failure;
    // The error code overload does not throw; a file whose size cannot be read goes on to the text
    // comparisons.
    if (std::filesystem::file_size(file, failure) == 0 && !failure)
        return "The file is empty (" + message + ").";
    if (engineText(MPV_ERROR_UNKNOWN_FORMAT))
        return "It is not a media file Orvan can read (" + message + ").";
    // Walks the engine's negative codes from -1 down to the generic error. The unknown format lies
    // in this range too, so its own wording has to be tried first.
    for (int code = MPV_ERROR_SUCCESS - 1; code >= MPV_ERROR_GENERIC; --code) {
        if (engineText(code))
            return "The playback engine stopped with an error (" + message + ").";
    }
    return message;
}

} // namespace

BasicPlayerWindow::BasicPlayerWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Orvan"));
    resize(960, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new MPVRenderView(this);
    layout->addWidget(view_);
    setFocusPolicy(Qt::StrongFocus);
    // The controller draws into the view, so the view must exist first. Without an engine the
    // window is still built and the fault is only logged.
    const auto controller = LibMPVPlaybackController::create(*view_);
    if (!controller->engineHandle())
        Log::write("the playback engine could not be started.");
    playback_ = controller;
    playback_->setOnLoadFailure([this](const std::filesystem::path& file, const std::string& message) {
        // Cleared before reporting: the alert runs its own event loop, and a late callback then
        // finds no file to start.
        currentFile_.reset();
        reportOpenFailure(file, failureReason(file, message));
    });
    // The first picture of a video, or the loaded state of a sound file,
    // starts playback.
    playback_->setOnVideoFrameReady([this](const std::filesystem::path&) { startPlaying(); });
    playback_->setOnStateChange([this](const PlaybackState& state) {
        if (state.isAudioOnly())
            startPlaying();
    });
}

BasicPlayerWindow::~BasicPlayerWindow()
{
    // The callbacks capture this window, so playback is shut down while its members and view still
    // exist.
    playback_->shutdown();
}

void BasicPlayerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!rendererActivated_) {
        // Must be set before the pending file is opened, or open() would merely store it again.
        rendererActivated_ = true;
        playback_->activateVideoRenderer();
    }
    if (pendingFile_) {
        auto file = std::move(*pendingFile_);
        // Moving the path out leaves the optional engaged; without the reset the next show would
        // open it again.
        pendingFile_.reset();
        open(file);
    }
}

void BasicPlayerWindow::open(const std::filesystem::path& file)
{
    // The video output starts when the window is first shown.
    if (!rendererActivated_) {
        // Only the latest request is kept: opening A and then B before the first show plays B.
        pendingFile_ = file;
        return;
    }
    const auto resolution = resolver_.resolve(file);
    // Returns before any state changes, so a file already playing carries on.
    if (const auto* failure = std::get_if<LocalMediaFileResolutionFailure>(&resolution))
        return reportOpenFailure(file, failure->reason());
    currentFile_ = std::get<std::filesystem::path>(resolution);
    playing_ = false;
    setWindowTitle(QString::fromStdString(file.filename().string()));
    playback_->load(*currentFile_, std::nullopt, 1.0, false, false);
}

void BasicPlayerWindow::startPlaying()
{
    if (playing_ || !currentFile_)
        return;
    // Set before the calls below, so a state change reported during them cannot start the file
    // twice.
    playing_ = true;
    playback_->presentPreparedVideoFrame();
    playback_->completePendingLoad();
    playback_->setPaused(false);
}

void BasicPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    // Holding a key acts once: a held Right seeks five seconds, not repeatedly, and a held Space
    // does not flicker between states.
    if (event->isAutoRepeat())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Space:
        // Paused gives false and resumes; any other user-facing state gives true and pauses.
        playback_->setPaused(playback_->userFacingPlaybackState() != UserFacingPlaybackState::paused);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        playback_->seekBy(event->key() == Qt::Key_Left ? -seekStep : seekStep);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// If B fails to resolve while A plays, playing_ is still true and the window stays. If B fails
// while loading, open() has already cleared playing_, so the window closes.
void BasicPlayerWindow::reportOpenFailure(const std::filesystem::path& file, const std::string& reason)
{
    Log::write("could not open " + file.string() + ": " + reason);
    const QString message = tr("Orvan couldn’t open “%1”.").arg(QString::fromStdString(file.filename().string()));
    if (onOpenFailure) {
        onOpenFailure(message, QString::fromStdString(reason));
    } else {
        QMessageBox alert(QMessageBox::Warning, tr("Orvan"), message, QMessageBox::Ok, this);
        alert.setInformativeText(QString::fromStdString(reason));
        // Blocks until the alert is dismissed, so the window closes only after the reason has been
        // seen.
        alert.exec();
    }
    // Until the full window lands there is nothing else to do here.
    if (!playing_)
        close();
}

} // namespace orvan
