// The size commands of the player window (half, actual and double size in a
// forgiving and a strict form, physical pixels, fit to screen) and the
// titles of their menu items.
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "Window/Geometry/WindowExtents.hpp"
#include "Window/WindowGeometry.hpp"

#include <QScreen>

#include <cmath>

namespace orvan {

namespace {

// The comparisons are exact because 0.5, 1 and 2 have exact binary values. A computed scale such
// as 0.9999 therefore matches no kind, and resizeVideo then does nothing.
std::optional<VideoSizePolicy::Kind> kindOfNominalScale(double scale)
{
    if (scale == 0.5)
        return VideoSizePolicy::Kind::small;
    if (scale == 1)
        return VideoSizePolicy::Kind::mid;
    if (scale == 2)
        return VideoSizePolicy::Kind::large;
    return std::nullopt;
}

// A dimension of the titles: halves away from zero.
std::string wholeText(double value)
{
    // This test comes before the rounding because llround has no defined result for a number that
    // long long cannot hold. NaN and infinities end here as well.
    if (!std::isfinite(value) || std::abs(value) > 1e15)
        return "0";
    return std::to_string(std::llround(value));
}

// "W×H" of the video at the scale.
std::string dimensionsText(const QSizeF& video, double scale)
{
    return wholeText(video.width() * scale) + "\u00D7" + wholeText(video.height() * scale);
}

// The one minimum that the forgiving choices, the strict check and the fit command share, so a
// size refused by one as too small is judged by the same measure in the others.
QSizeF minimumVideoContentSize(const QSizeF& video)
{
    return WindowGeometry::minimumVideoSize(video, AppPolicy::Window::minimumSize());
}

// Each side is clamped on its own. VideoSizePolicy reads a limit with a zero side as a largest
// scale of 0.
QSizeF nonNegative(const QSizeF& size) { return { std::max(size.width(), 0.0), std::max(size.height(), 0.0) }; }

} // namespace

std::map<VideoSizePolicy::Kind, VideoSizePolicy::Choice> PlayerGeometryCoordinator::forgivingVideoSizeChoices() const
{
    // Without a video or a frame the map is empty, which resizeVideo takes as nothing to do and
    // validateForgivingVideoSize as a disabled item.
    const auto frame = sizingFrame();
    if (!currentVideoSize_ || !frame)
        return {};
    const QRectF safe = safeFrame(*frame);
    std::map<VideoSizePolicy::Kind, VideoSizePolicy::Choice> choices;
    // Both limits are passed on because the large choice may reach into the margin of the visible
    // frame, while the others stay within the safe area.
    for (const auto& choice : VideoSizePolicy::choices(*currentVideoSize_, minimumVideoContentSize(*currentVideoSize_),
             nonNegative(safe.size()), nonNegative(frame->size())))
        choices[choice.kind] = choice;
    return choices;
}

// The nominal scale only picks the kind; the window gets the scale the policy chose for it. A
// request for 2 can thus end at 0.75 on a small screen, where resizeStrictVideo would do nothing.
void PlayerGeometryCoordinator::resizeVideo(double nominalScale, bool centerOnScreen)
{
    const auto kind = kindOfNominalScale(nominalScale);
    if (!kind)
        return;
    const auto choices = forgivingVideoSizeChoices();
    if (const auto choice = choices.find(*kind); choice != choices.end())
        applyVideoResize(choice->second.scale, centerOnScreen);
}

// Keeps the window's centre, or centres it in the visible frame, then pulls
// it back inside the safe area. The visible frame is the one taken before
// the presentation is left.
void PlayerGeometryCoordinator::applyVideoResize(double scale, bool centerOnScreen)
{
    const auto visible = sizingFrame();
    if (!currentVideoSize_ || !visible)
        return;
    const QSizeF video = *currentVideoSize_;
    // Read before the presentation is left and the mode applied, so the new frame is placed around
    // where the window stood when the command came. Going through QRectF keeps the true middle:
    // for a window at x 0 and 800 wide it gives 400, where QRect::center() gives 399, a shift that
    // would add up over repeated resizes.
    const QPointF centre = centerOnScreen ? visible->center() : QRectF(window().geometry()).center();
    if (isPresentationMode())
        player_.presentation().leaveForSizing();
    applyResizeMode({ .kind = PlayerResizeMode::Kind::video, .videoSize = video }, window());
    // The frame starts at the origin because moveCenter then shifts it without changing its size.
    QRectF frame(QPointF(), WindowGeometry::scaledSize(video, scale));
    frame.moveCenter(centre);
    setFrame(WindowGeometry::repositionedFrame(frame, *visible, AppPolicy::Window::safeMargin()));
    // These two come after setFrame so that they work from the resized window.
    noteContentHeight();
    saveWindowGeometry();
}

// Measures against the whole visible frame, not the safe area, so a strict size may use the
// margin. It is both the answer for the menus and the guard of resizeStrictVideo and
// resizeToPhysicalPixels, and it refuses every scale while the media is changing.
bool PlayerGeometryCoordinator::isVideoScaleAvailable(double scale) const
{
    const auto visible = sizingFrame();
    if (mediaIsTransitioning() || !currentVideoSize_ || !visible)
        return false;
    return VideoSizePolicy::isStrictlyAvailable(scale, *currentVideoSize_, minimumVideoContentSize(*currentVideoSize_),
        nonNegative(visible->size()));
}

void PlayerGeometryCoordinator::resizeStrictVideo(double scale, bool centerOnScreen)
{
    if (isVideoScaleAvailable(scale))
        applyVideoResize(scale, centerOnScreen);
}

// The screen lists no panel modes here: its pixels are its points times its
// pixel ratio, which a fractional desktop scale does not show.
std::optional<double> PlayerGeometryCoordinator::physicalPixelScale() const
{
    const QScreen* screen = sizingScreen();
    if (!screen)
        return std::nullopt;
    const QSizeF points(screen->geometry().size());
    // A screen of 1440×900 points with a pixel ratio of 2 has 2880×1800 pixels, which gives a
    // scale of 0.5: each video pixel then covers one screen pixel.
    return VideoSizePolicy::physicalPixelScale(points * screen->devicePixelRatio(), points);
}

// The scale goes through the same strict check as the fixed sizes, so a video too large or too
// small at one pixel per pixel leaves the window as it is.
void PlayerGeometryCoordinator::resizeToPhysicalPixels(bool centerOnScreen)
{
    const auto scale = physicalPixelScale();
    if (scale && isVideoScaleAvailable(*scale))
        applyVideoResize(*scale, centerOnScreen);
}

// True only when both the video size and the sizing frame are present; resizeVideoToFitScreen
// relies on this to read them without checks of its own.
bool PlayerGeometryCoordinator::canFitVideoToScreen() const
{
    const auto visible = sizingFrame();
    if (mediaIsTransitioning() || !currentVideoSize_ || !visible)
        return false;
    const QRectF safe = safeFrame(*visible);
    // Written as negations so that a side that is NaN is refused along with an empty one.
    if (!(safe.width() > 0) || !(safe.height() > 0))
        return false;
    const QSizeF minimum = minimumVideoContentSize(*currentVideoSize_);
    // Fitting can shrink the video as well as enlarge it, so a safe area smaller than the minimum
    // in either dimension rules the command out.
    return safe.width() >= minimum.width() && safe.height() >= minimum.height();
}

// The video fills the safe area in one dimension, upscaled if need be, and
// is always centred.
void PlayerGeometryCoordinator::resizeVideoToFitScreen()
{
    if (!canFitVideoToScreen())
        return;
    // Taken before leaveForSizing, since during the presentation this is the frame captured on
    // entering it.
    const QRectF visible = *sizingFrame();
    const QSizeF video = *currentVideoSize_;
    if (isPresentationMode())
        player_.presentation().leaveForSizing();
    const QRectF safe = safeFrame(visible);
    // The smaller ratio keeps the whole video inside. A 1280×720 video in a safe area of 1600×1000
    // has ratios 1.25 and about 1.39; 1.25 gives 1600×900, which fills the width.
    const double scale = std::min(safe.width() / video.width(), safe.height() / video.height());
    applyResizeMode({ .kind = PlayerResizeMode::Kind::video, .videoSize = video }, window());
    QRectF frame(QPointF(), WindowGeometry::scaledSize(video, scale));
    frame.moveCenter(safe.center());
    setFrame(WindowGeometry::repositionedFrame(frame, visible, AppPolicy::Window::safeMargin()));
    noteContentHeight();
    saveWindowGeometry();
}

// MARK: - Titles

std::string PlayerGeometryCoordinator::videoSizeTitle(const std::string& title, double scale, bool percentage,
    bool centered) const
{
    const std::string centring = centered ? " and Center" : "";
    if (!currentVideoSize_)
        return title + centring;
    // A 3840×2160 video at scale 0.5 with the percentage on gives "title (1920×1080, 50%)", with
    // the centring words after the bracket.
    const std::string share
        = percentage ? ", " + VideoSizePolicy::formattedPhysicalPixelPercentage(scale) + "%" : std::string();
    return title + " (" + dimensionsText(*currentVideoSize_, scale) + share + ")" + centring;
}

// Returns whether the item is enabled, and writes its title only in that case; on false the item
// keeps the title it had.
bool PlayerGeometryCoordinator::validateForgivingVideoSize(MenuItemState& item, VideoSizePolicy::Kind kind,
    bool centered) const
{
    if (mediaIsTransitioning() || !currentVideoSize_)
        return false;
    const auto choices = forgivingVideoSizeChoices();
    const auto found = choices.find(kind);
    if (found == choices.end())
        return false;
    const VideoSizePolicy::Choice& choice = found->second;
    // The fixed names are kept for choices at their nominal scale. A 1920×1080 video whose large
    // choice is 0.75 reads "Large Size (1440×810, 75%)", not "Double Size".
    const auto label = [&]() -> std::string {
        switch (kind) {
        case VideoSizePolicy::Kind::small:
            return choice.isExact ? "Half Size" : "Small Size";
        case VideoSizePolicy::Kind::mid:
            return choice.isExact ? "Actual Size" : "Mid Size";
        case VideoSizePolicy::Kind::large:
            break;
        }
        return choice.isExact ? "Double Size" : "Large Size";
    }();
    // An exact choice shows no percentage because its name already tells the scale.
    const std::string share = choice.isExact ? std::string() : ", " + std::to_string(choice.percentageOfActualSize()) + "%";
    item.title = label + " (" + dimensionsText(*currentVideoSize_, choice.scale) + share + ")"
        + (centered ? " and Center" : "");
    return true;
}

} // namespace orvan
