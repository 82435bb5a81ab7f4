#include "Application/BasicPlayer/BasicPlayerWindow.hpp"

#include "Application/BasicPlayer/BasicPlayerNavigation.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace orvan {

BasicPlayerWindow::BasicPlayerWindow(const PlaybackComposer& composer, QWidget* parent)
    : PlayerWindow(parent)
{
    setWindowTitle(QStringLiteral("Orvan"));
    resize(960, 540);
    ComposedPlayback composed = composer(rootView());
    playback_ = std::move(composed.playback);
    explainLoadFailure_ = std::move(composed.explainLoadFailure);
    view_ = playback_->videoView();
    if (view_) {
        // Clicks and drags on the picture are the root view's.
        view_->setAttribute(Qt::WA_TransparentForMouseEvents);
        view_->setGeometry(rootView().rect());
        view_->lower();
        rootView().onLayout = [this] { view_->setGeometry(rootView().rect()); };
    }
    resizeRule_.minimum = AppPolicy::Window::minimumSize();
    setResizeRule(resizeRule_);
    // While the edges are dragged the picture keeps its rendered size; it is
    // rendered at the final size when the drag ends.
    onLiveResizeBegan = [this] {
        if (auto* video = dynamic_cast<MPVRenderView*>(view_))
            video->beginLiveResize();
    };
    onLiveResizeEnded = [this] {
        if (auto* video = dynamic_cast<MPVRenderView*>(view_))
            video->endLiveResize();
    };
    setZoomEnabled(false);
    rootView().installEventFilter(this);
    navigation_ = std::make_unique<BasicPlayerNavigation>(playback_, MainThreadScheduler::shared());
    playback_->setOnLoadFailure([this](const std::filesystem::path& file, const std::string& message) {
        currentFile_.reset();
        reportOpenFailure(file, explainLoadFailure_ ? explainLoadFailure_(file, message) : message);
    });
    // The first picture of a video, or the loaded state of a sound file,
    // starts playback.
    playback_->setOnVideoFrameReady([this](const std::filesystem::path&) { startPlaying(); });
    playback_->setOnStateChange([this](const PlaybackState& state) {
        if (state.isAudioOnly())
            startPlaying();
        followVideoShape(state);
        navigation_->reconcilePlaybackState();
    });
    playback_->setOnCommittedScrubSettled(
        [this](const CommittedScrubResult& result) { navigation_->committedScrubSettled(result); });
    playback_->setLogicalNavigationPosition([this] { return navigation_->logicalKeyboardPosition(); });
}

BasicPlayerWindow::~BasicPlayerWindow()
{
    navigation_.reset();
    playback_->shutdown();
}

void BasicPlayerWindow::showEvent(QShowEvent* event)
{
    PlayerWindow::showEvent(event);
    if (!rendererActivated_) {
        rendererActivated_ = true;
        playback_->activateVideoRenderer();
    }
    if (pendingFile_) {
        auto file = std::move(*pendingFile_);
        pendingFile_.reset();
        open(file);
    }
}

void BasicPlayerWindow::open(const std::filesystem::path& file)
{
    // The video output starts when the window is first shown.
    if (!rendererActivated_) {
        pendingFile_ = file;
        return;
    }
    const auto resolution = resolver_.resolve(file);
    if (const auto* failure = std::get_if<LocalMediaFileResolutionFailure>(&resolution))
        return reportOpenFailure(file, failure->reason());
    currentFile_ = std::get<std::filesystem::path>(resolution);
    playing_ = false;
    setWindowTitle(QString::fromStdString(file.filename().string()));
    playback_->load(*currentFile_, std::nullopt, 1.0, false, false);
}

void BasicPlayerWindow::closeMedia()
{
    if (!currentFile_)
        return;
    navigation_->cancelHeldKeys();
    currentFile_.reset();
    playing_ = false;
    playback_->unload();
    setWindowTitle(QStringLiteral("Orvan"));
}

void BasicPlayerWindow::tapKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (navigation_->keyDown(key, modifiers, false))
        navigation_->keyUp(key, modifiers, false);
}

void BasicPlayerWindow::closeEvent(QCloseEvent* event)
{
    PlayerWindow::closeEvent(event);
    if (event->isAccepted() && onClosed)
        onClosed();
}

void BasicPlayerWindow::startPlaying()
{
    if (playing_ || !currentFile_)
        return;
    playing_ = true;
    playback_->presentPreparedVideoFrame();
    playback_->completePendingLoad();
    playback_->setPaused(false);
}

// The edges keep the shape of the video on show; a sound file's window, or
// an empty one, resizes freely.
void BasicPlayerWindow::followVideoShape(const PlaybackState& state)
{
    WindowResizeRule rule = resizeRule_;
    rule.aspect.reset();
    if (state.hasVideo() && state.videoSize && state.videoSize->width > 0 && state.videoSize->height > 0)
        rule.aspect = state.videoSize->width / state.videoSize->height;
    if (rule == resizeRule_)
        return;
    resizeRule_ = rule;
    setResizeRule(rule);
}

void BasicPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Shift)
        navigation_->modifiersChanged(event->modifiers() | Qt::ShiftModifier);
    // Control combinations are the shortcuts' (Control is the command key
    // here), never the navigation's.
    const bool isShortcut = event->modifiers().testFlag(Qt::ControlModifier);
    if (isShortcut || !navigation_->keyDown(event->key(), event->modifiers(), event->isAutoRepeat()))
        PlayerWindow::keyPressEvent(event);
}

void BasicPlayerWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        navigation_->modifiersChanged(event->modifiers() & ~Qt::ShiftModifier);
    if (!navigation_->keyUp(event->key(), event->modifiers(), event->isAutoRepeat()))
        PlayerWindow::keyReleaseEvent(event);
}

// Keys released while the window is not listening would stay held. The
// root view holds the window's focus. The player's keys are taken before
// the menu's shortcuts of the same keys, so a key acts once and can be held.
bool BasicPlayerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &rootView() && event->type() == QEvent::FocusOut && navigation_)
        navigation_->cancelHeldKeys();
    if (watched == &rootView() && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (BasicPlayerNavigation::takesKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return PlayerWindow::eventFilter(watched, event);
}

void BasicPlayerWindow::reportOpenFailure(const std::filesystem::path& file, const std::string& reason)
{
    Log::write("could not open " + file.string() + ": " + reason);
    const QString message = tr("Orvan couldn’t open “%1”.").arg(QString::fromStdString(file.filename().string()));
    if (onOpenFailure) {
        onOpenFailure(message, QString::fromStdString(reason));
    } else {
        QMessageBox alert(QMessageBox::Warning, tr("Orvan"), message, QMessageBox::Ok, this);
        alert.setInformativeText(QString::fromStdString(reason));
        alert.exec();
    }
    // Until the full window lands there is nothing else to do here.
    if (!playing_) {
        closedAfterFailedOpen_ = true;
        close();
    }
}

} // namespace orvan
