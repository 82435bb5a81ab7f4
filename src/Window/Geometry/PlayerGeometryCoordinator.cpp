/*
 * Works out the window's frame for each file and keeps the values that later sizing reads.
 * updateForPlaybackState chooses between the kept height, the natural size and the audio strip;
 * outside the presentation each route sets the resize mode first and the frame second. During the
 * presentation the window itself is left alone and a new video can change only
 * restoredWindowFrame_. captureWindowedGeometryForPresentation has to run on entry, since it fills
 * the frames those paths use. videoHeightCue_ carries the last content height on to the next open.
 */
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"

#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/RectangleText.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/WindowExtents.hpp"
#include "Window/WindowGeometry.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace orvan {

PlayerGeometryCoordinator::PlayerGeometryCoordinator(PlayerWindowController& player)
    : player_(player)
{
}

PlayerWindow& PlayerGeometryCoordinator::window() const { return player_.playerWindow(); }

// MARK: - Resize modes

void PlayerGeometryCoordinator::applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window)
{
    resizeMode_ = mode;
    // A video mode whose size fails the check is stored as free, so the division for the aspect
    // below runs only on a size that passed it.
    if (mode.kind == PlayerResizeMode::Kind::video && !WindowGeometry::isValidSize(mode.videoSize))
        resizeMode_ = { .kind = PlayerResizeMode::Kind::free };
    const QSizeF minimum = AppPolicy::Window::minimumSize();
    const double largest = AppPolicy::Window::maximumDimension();
    // These are the limits of the free mode; the other modes change only what differs from them.
    WindowResizeRule rule { .minimum = minimum, .maximum = QSizeF(largest, largest) };
    switch (resizeMode_.kind) {
    case PlayerResizeMode::Kind::video:
        rule.minimum = WindowGeometry::minimumVideoSize(resizeMode_.videoSize, minimum);
        // A 1920×1080 video gives 1920 / 1080, about 1.78.
        rule.aspect = resizeMode_.videoSize.width() / resizeMode_.videoSize.height();
        break;
    case PlayerResizeMode::Kind::audio:
        rule.fixedHeight = AppPolicy::Window::audioHeight();
        break;
    case PlayerResizeMode::Kind::presentation:
        // The windowed minimum is lifted and resizing turned off, so neither applies to the
        // full-screen frame.
        rule.minimum = QSizeF(0, 0);
        rule.enabled = false;
        break;
    case PlayerResizeMode::Kind::free:
        break;
    }
    window.setResizeRule(rule);
    WindowExtents::applySizeLimits(window, rule.minimum, rule.maximum);
}

void PlayerGeometryCoordinator::restoreWindowedResizeMode()
{
    // The mode is worked out from the present state and not from one saved on entry, because the
    // file may have changed during the presentation. Sound is asked about first, so a stored video
    // size counts only for other media.
    const PlaybackState state = player_.playback()->state();
    if (state.isAudioOnly())
        applyResizeMode({ .kind = PlayerResizeMode::Kind::audio }, window());
    else if (currentVideoSize_)
        applyResizeMode({ .kind = PlayerResizeMode::Kind::video, .videoSize = *currentVideoSize_ }, window());
    else
        applyResizeMode({ .kind = PlayerResizeMode::Kind::free }, window());
}

void PlayerGeometryCoordinator::captureWindowedGeometryForPresentation(PlayerWindow& window, const QScreen& screen)
{
    // The frame and border are read before the mode changes, while they still describe the
    // ordinary window. The screen's visible frame is kept too, for placing a video that arrives
    // during the presentation.
    restoredWindowFrame_ = QRectF(window.geometry());
    normalWindowIsBorderless_ = window.isBorderless();
    normalVisibleFrame_ = QRectF(screen.availableGeometry());
    applyResizeMode({ .kind = PlayerResizeMode::Kind::presentation }, player_.playerWindow());
}

// MARK: - Sizing for each file

void PlayerGeometryCoordinator::updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia,
    bool& hasSizedCurrentFile)
{
    // A state of media that was not asked for changes neither the window nor the flag nor the
    // stored size.
    if (!isRequestedMedia)
        return;
    QWidget* video = player_.playback()->videoView();
    // A size counts only when there is video and both sides are above 0. A missing size or 1920×0
    // gives none, and sizing waits for a later state.
    const auto usableSize = [&]() -> std::optional<QSizeF> {
        if (!state.hasVideo() || !state.videoSize)
            return std::nullopt;
        const QSizeF size(state.videoSize->width, state.videoSize->height);
        return size.width() > 0 && size.height() > 0 ? std::optional(size) : std::nullopt;
    }();
    if (usableSize) {
        emptyWindowHeightIsAudioDerived_ = false;
        // Compared before the new size is stored; afterwards every state would look unchanged.
        // Clearing currentVideoSize_ between files is what makes an equal size count as new.
        const bool unchanged = currentVideoSize_ == usableSize;
        hasSizedCurrentFile = true;
        currentVideoSize_ = usableSize;
        if (video)
            video->setHidden(false);
        // Repeated states of one video never move the window.
        if (unchanged)
            return;
        if (isPresentationMode())
            updateRestoredWindowFrameForReplacementVideo(*usableSize);
        else if (replacementVideoHeight_)
            resizeForReplacementVideo(*usableSize, *replacementVideoHeight_);
        else
            resizeForNaturalVideo(*usableSize);
        return;
    }
    // Sound has no size to compare, so the flag alone keeps repeated states from setting the strip
    // again, for instance after the user has changed its width.
    if (state.isAudioOnly() && !hasSizedCurrentFile) {
        hasSizedCurrentFile = true;
        currentVideoSize_.reset();
        if (video)
            video->setHidden(true);
        // The mode stays the presentation's here; restoreWindowedResizeMode finds the audio state
        // on leaving and applies the audio mode then.
        if (isPresentationMode())
            return;
        applyResizeMode({ .kind = PlayerResizeMode::Kind::audio }, window());
        // The top edge and the width stay: the window becomes a strip.
        QRectF frame(window().geometry());
        frame.setHeight(AppPolicy::Window::audioHeight());
        setFrame(frame);
        return;
    }
    // Video whose size is not known yet ends up here: its view is shown, but the window keeps its
    // frame and the flag is not set.
    if (state.hasVideo() && video)
        video->setHidden(false);
}

QSizeF PlayerGeometryCoordinator::naturalContentSize(const QSizeF& size, const QScreen& screen) const
{
    const QRectF visible(screen.availableGeometry());
    const double fraction = AppPolicy::Window::maximumScreenFraction();
    // The fraction limits each side separately: at 0.9, a visible frame of 1920×1040 allows up to
    // 1728×936.
    return WindowGeometry::fittedNaturalSize(size, AppPolicy::Window::minimumSize(),
        QSizeF(visible.width() * fraction, visible.height() * fraction));
}

QSizeF PlayerGeometryCoordinator::replacementContentSize(const QSizeF& size, double preservingHeight,
    const QScreen& screen) const
{
    const QRectF visible(screen.availableGeometry());
    // Unlike the natural size, a kept height may use the whole visible frame, with no fraction
    // taken off.
    return WindowGeometry::replacementSize(size, preservingHeight, AppPolicy::Window::minimumSize(), visible.size());
}

// The natural size within 90 % of the visible frame, centred on it.
void PlayerGeometryCoordinator::resizeForNaturalVideo(const QSizeF& size)
{
    const QScreen* screen = sizingScreen();
    // Without a screen there is nothing to fit to, so the mode, frame and height cue all stay.
    if (!screen)
        return;
    // The mode comes before the frame so that the frame is set under this video's limits and not
    // the previous file's.
    applyResizeMode({ .kind = PlayerResizeMode::Kind::video, .videoSize = size }, window());
    QRectF frame(QPointF(), naturalContentSize(size, *screen));
    // The rectangle starts at the origin and is then moved: 1280×720 on a visible frame of
    // 1920×1040 at (0, 0) lands at (320, 160).
    frame.moveCenter(QRectF(screen->availableGeometry()).center());
    setFrame(frame);
    noteContentHeight();
}

// The new shape at the kept height: the top edge stays, and the horizontal
// centre as far as the visible frame allows; the window is not moved back
// up or down.
void PlayerGeometryCoordinator::resizeForReplacementVideo(const QSizeF& size, double preservingHeight)
{
    const QScreen* screen = sizingScreen();
    if (!screen)
        return;
    applyResizeMode({ .kind = PlayerResizeMode::Kind::video, .videoSize = size }, window());
    const QRectF visible(screen->availableGeometry());
    const QSizeF content = replacementContentSize(size, preservingHeight, *screen);
    // The left edge is held to the visible left first and to the right-hand limit last. With a
    // visible frame from 0 to 1920, content 800 wide and an old centre at 1800, the wanted left
    // edge is 1400, the limit is 1120, and x becomes 1120.
    const QRectF current(window().geometry());
    const double x = NonNumbers::minimum(visible.right() - content.width(),
        NonNumbers::maximum(current.center().x() - content.width() / 2, visible.left()));
    setFrame(QRectF(QPointF(x, current.top()), content));
    noteContentHeight();
}

// In the presentation a new video changes only the frame to return to: the
// top edge and centre of the old one, kept inside the visible frame.
void PlayerGeometryCoordinator::updateRestoredWindowFrameForReplacementVideo(const QSizeF& size)
{
    const QScreen* screen = sizingScreen();
    // Needs the frame captured on entry and a kept height; if either is missing, the frame to
    // return to stays as it is.
    if (!screen || !restoredWindowFrame_ || !replacementVideoHeight_)
        return;
    // The visible frame captured on entry is preferred, as it belongs to the screen the ordinary
    // window was on. The present screen serves only when none was captured.
    const QRectF visible = normalVisibleFrame_.value_or(QRectF(screen->availableGeometry()));
    const QSizeF content = WindowGeometry::replacementSize(size, *replacementVideoHeight_,
        AppPolicy::Window::minimumSize(), QSizeF(NonNumbers::maximum(visible.width(), 0), NonNumbers::maximum(visible.height(), 0)));
    const QRectF frame(QPointF(restoredWindowFrame_->center().x() - content.width() / 2, restoredWindowFrame_->top()),
        content);
    restoredWindowFrame_ = WindowGeometry::repositionedFrame(frame, visible, 0);
    // The cue is taken from the content, because the window's own height is the full-screen one at
    // this point.
    videoHeightCue_ = content.height();
}

QSizeF PlayerGeometryCoordinator::incomingVideoViewport(const QSizeF& videoSize,
    const std::optional<QRectF>& targetWindowFrame)
{
    const QSizeF unchanged(window().size());
    // Foretells the size without moving the window. The presentation comes first, since the window
    // keeps its size there; then a given target frame; then the same two calculations that the
    // actual sizing uses.
    if (isPresentationMode())
        return unchanged;
    if (targetWindowFrame)
        return fittedRestorationFrame(*targetWindowFrame).size();
    const QScreen* screen = sizingScreen();
    if (!screen)
        return unchanged;
    return replacementVideoHeight_ ? replacementContentSize(videoSize, *replacementVideoHeight_, *screen)
                                   : naturalContentSize(videoSize, *screen);
}

std::optional<double> PlayerGeometryCoordinator::currentReplacementVideoHeight() const
{
    // In the presentation the live height is the full screen's, so the stored frame answers: a
    // window now 1080 high that was 720 before gives 720.
    if (isPresentationMode() && restoredWindowFrame_)
        return NonNumbers::maximum(restoredWindowFrame_->height(), 0);
    return window().height();
}

// MARK: - Saved frames

QRectF PlayerGeometryCoordinator::fittedRestorationFrame(const QRectF& frame)
{
    // Only a proper frame is placed: an endless, empty or giant one would
    // put the window off every screen or beyond what it can be.
    if (!WindowExtents::isProperFrame(frame))
        return QRectF(window().geometry());
    const QScreen* best = nullptr;
    // Starting below 0 lets a screen with no overlap be chosen, so a frame lying off every screen
    // goes to the first one listed. With overlaps of 200×600 and 600×600 the areas are 120000 and
    // 360000, and the second screen wins.
    double bestArea = -1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRectF overlap = QRectF(screen->availableGeometry()).intersected(frame);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        // The first of equal screens wins.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    // Reached only when no screens were listed, since any listed screen beats the starting area.
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return frame;
    return WindowGeometry::repositionedFrame(frame, QRectF(best->availableGeometry()), AppPolicy::Window::safeMargin());
}

QRectF PlayerGeometryCoordinator::fittedRestorationFrame(std::string_view frameText)
{
    // Text that cannot be read gives the same answer as an improper frame: the window's current
    // one.
    if (const auto frame = RectangleText::read(frameText))
        return fittedRestorationFrame(*frame);
    return QRectF(window().geometry());
}

void PlayerGeometryCoordinator::saveWindowGeometry()
{
    // The full-screen frame is never the one to come back to.
    if (isPresentationMode())
        return;
    player_.persistence().saveWindowFrame(QRectF(window().geometry()));
}

// MARK: - Live resizing

QSizeF PlayerGeometryCoordinator::constrainLiveResize(const QSizeF& size) const
{
    // Only the strip is corrected here: a drag to any height comes back at the audio height with
    // its width kept.
    if (resizeMode_.kind == PlayerResizeMode::Kind::audio)
        return { size.width(), AppPolicy::Window::audioHeight() };
    return size;
}

// The height the user drags to is the height the next video opens with.
void PlayerGeometryCoordinator::liveResizeEnded()
{
    if (isPresentationMode())
        return;
    // The frame is saved in every windowed mode, but the cue changes only for video and free. A
    // strip's height therefore never becomes the height of the next video.
    saveWindowGeometry();
    if (resizeMode_.kind == PlayerResizeMode::Kind::video || resizeMode_.kind == PlayerResizeMode::Kind::free) {
        videoHeightCue_ = currentReplacementVideoHeight();
        emptyWindowHeightIsAudioDerived_ = false;
    }
}

// MARK: - The window and its screen

const QScreen* PlayerGeometryCoordinator::sizingScreen() const { return WindowExtents::screenOf(window()); }

std::optional<QRectF> PlayerGeometryCoordinator::sizingFrame() const
{
    // The frame captured on entry stands in for the screen during the presentation. With neither
    // available the result is empty, which callers have to handle.
    if (isPresentationMode() && normalVisibleFrame_)
        return normalVisibleFrame_;
    if (const QScreen* screen = sizingScreen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

QRectF PlayerGeometryCoordinator::safeFrame(const QRectF& frame) const
{
    // The same margin that fittedRestorationFrame keeps from the screen's edges.
    return WindowExtents::inset(frame, AppPolicy::Window::safeMargin());
}

bool PlayerGeometryCoordinator::mediaIsTransitioning() const { return player_.mediaReplacement().isTransitioning(); }

void PlayerGeometryCoordinator::setFrame(const QRectF& frame)
{
    // A frame that cannot be turned into pixels leaves the window where it is.
    if (const auto pixels = WindowExtents::pixelFrame(frame))
        window().setGeometry(*pixels);
}

// Read back from the window and not from the requested frame, so the cue holds the height the
// window really took under its limits.
void PlayerGeometryCoordinator::noteContentHeight() { videoHeightCue_ = window().height(); }

} // namespace orvan
