#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/ApproximateSeekResolution.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Animation/Fader.hpp"
#include "Window/Views/Controls/PrecisionDisplay.hpp"
#include "Window/Views/Controls/RequestedPositionState.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"
#include "Window/Views/ScrubberPlayheadView.hpp"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class ChromeBackgroundBlurView;
class ControlsArtworkView;
class ControlsLabelsView;
class ControlsTimelineView;
class Scheduler;
class TimeScaleView;

// One line of text on the strip: elapsed time, precision or the time on
// the right. Frames are in the strip's coordinates (y down).
struct ControlsTextLabel {
    HUDText text;
    QRectF frame;
    bool isHidden = false;

    // The width the text needs, in whole pixels.
    double fittingWidth() const { return fittingWidth(text); }
    static double fittingWidth(const HUDText& text);
};

// The control strip along the bottom of the player window: the timeline (a
// played-part highlight, a one-pixel progress line along its top row and the
// playhead dot centred on that line), the elapsed time at the left, the
// remaining or total time at the right, the precision label, the play or
// pause glyph in the middle and the time scale. It decides nothing about
// playback: its owner feeds it states and the playhead presentation, and it
// reports what it notices through the callbacks below (an unset one drops
// the report).
//
// The strip takes every press that falls on it. A press on the glyph in the
// middle plays or pauses, one on the drawn time at the right switches
// between remaining and total time, and anywhere else (with media) it grabs
// the playhead, or jumps to the pointer, and a drag scrubs one device pixel
// column at a time. A press on the status line laid over the strip goes on
// to the root view beneath.
//
// The window's frame clock runs its layout pass on every refresh, which
// repaints only when the playhead reaches another device pixel or a text or
// the opacity changes. A seek or scrub target shows at once and stays until
// a playback state or a settlement confirms it; otherwise the playhead
// follows the playhead presentation, and the position it drew goes back to
// the playback, so a pause never lands behind what the user saw.
//
// The playhead dot reaches above the strip, so it is a sibling widget in
// the strip's parent, kept above the strip; the strip owns it all the same.
class ControlsView final : public QWidget {
public:
    using PrecisionContent = PrecisionDisplay::Content;

    ControlsView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent = nullptr);
    ~ControlsView() override;

    // The frame number on the precision label changed.
    std::function<void()> onPresentedFrameChanged;
    // A press on the glyph zone in the middle, while the controls are shown.
    std::function<void()> onTogglePlayback;
    // A press on the drawn time at the right, while the controls are shown.
    std::function<void()> onToggleTotalTime;
    // Whether a display laid over the strip (the status line) claims the
    // point, in the strip's coordinates; such a press is not the strip's.
    std::function<bool(const QPointF& point)> isAdditionalDisplayHit;
    // A timeline scrub: its start, every new position (none for the
    // direction at the press; after that the way the column moved) and its
    // end at the requested position (none when the playhead never moved).
    std::function<void()> onScrubBegan;
    std::function<void(double position, std::optional<OrderedFramePresentation::Direction> direction)> onScrubChanged;
    std::function<void(std::optional<double> position)> onScrubEnded;
    // The pointer moved over the strip, entered it or left it.
    std::function<void()> onMouseMovement;
    std::function<void()> onPointerEntered;
    std::function<void()> onPointerExited;

    // The strip's effective opacity, for the video's backdrop and the
    // status line: on every refresh, and on every visibility change.
    std::function<void(double alpha)> onBackdropAlphaChanged;
    // One display frame is about to be laid out: the owner refreshes the
    // playhead presentation here.
    std::function<void()> onDisplayRefresh;
    // The playhead was drawn at a position, on every refresh that drew it.
    std::function<void(const PresentedPlayheadSample&)> onPlayheadPresented;
    // The media session that the playhead trace names.
    std::function<std::optional<MediaSessionID>()> playheadMediaSessionID;

    // Visibility: shown while either is true. Showing is immediate; hiding
    // fades over `controls.disappearanceDuration`.
    bool isVisuallyShown() const { return isVisuallyShown_; }
    void setVisuallyShown(bool shown);
    bool isKeyboardSeekIndicatorShown() const { return isKeyboardSeekIndicatorShown_; }
    void setKeyboardSeekIndicatorShown(bool shown);

    // The right-hand time shows the total instead of the remaining time.
    bool showsTotalTime() const { return showsTotalTime_; }
    void setShowsTotalTime(bool shows);

    UserFacingPlaybackState userFacingPlaybackState() const { return userFacingPlaybackState_; }
    void setUserFacingPlaybackState(UserFacingPlaybackState state);
    // The playing glyph is the pause glyph: media is loaded and the user
    // sees it playing or tracking.
    bool isPlayPauseButtonShowingPause() const;

    // Kept for the owner, which writes and reads it; the strip draws nothing from it.
    std::optional<PlaybackMovementRegime> movementRegime() const { return movementRegime_; }
    void setMovementRegime(std::optional<PlaybackMovementRegime> regime) { movementRegime_ = regime; }
    // How the playhead moves between states; written on every refresh.
    const std::optional<PlaybackPlayheadPresentation>& playheadPresentation() const { return playheadPresentation_; }
    void setPlayheadPresentation(std::optional<PlaybackPlayheadPresentation> presentation)
    {
        playheadPresentation_ = std::move(presentation);
    }

    bool showsTimeScale() const { return showsTimeScale_; }
    void setTimeScaleShown(bool shown, bool animated);

    // The open file moved on disk: only the state's file changes; a
    // requested position stays.
    void relocateMedia(const std::filesystem::path& url) { displayedPlaybackState_.url = url; }

    // Requested position.
    const PlaybackState& playbackState() const { return displayedPlaybackState_; }
    void setPlaybackState(const PlaybackState& state);
    void presentRequestedPosition(double position);
    void positionOperationSettled(double position);
    void stableAnchorEstablished(double position) { positionOperationSettled(position); }
    void clearRequestedPositionPresentation(bool cancelled);
    void beginRequestedPositionPresentation() { clearRequestedPositionPresentation(true); }
    bool keepsRequestedPositionPresentation() const { return requested_.isHeld(); }
    void setKeepsRequestedPositionPresentation(bool keeps);
    void requestedPositionAnimationSettled() { setKeepsRequestedPositionPresentation(false); }
    void resolveDirectScrubPosition(const ApproximateSeekResolution& resolution);

    std::optional<double> requestedPosition() const { return requested_.position(); }
    std::optional<double> requestedPositionOrigin() const { return requested_.origin(); }
    std::optional<double> requestedPositionSettlement() const { return requested_.settlement(); }
    std::optional<std::uint64_t> requestedPositionOperationID() const { return requested_.operationID(); }
    bool isDragging() const { return isDragging_; }
    // The device pixel column of the last scrub input, during a scrub.
    std::optional<double> lastScrubInputColumn() const { return lastScrubInputColumn_; }
    bool playheadIsHovered() const { return playheadIsHovered_; }
    bool hasRequestedPositionPresentation() const;
    // Where keyboard seeks, frame export and the strip's drawing start: the
    // requested position, else the playhead presentation's position now,
    // else the state's.
    double keyboardSeekBasePosition() const;
    double seekHistoryDeparturePosition(double currentPlaybackPosition, bool playbackIsMoving) const;
    // The playhead as drawn, none while a request shows, the strip is hidden,
    // transparent, off screen or has no width, or nothing presents it.
    std::optional<PresentedPlayheadSample> presentedPlayheadSample() const;
    double displayedPlayheadPosition() const;
    double timelineWidthInBackingPixels() const;
    // The media time one device pixel of the timeline stands for, at most 1 s.
    double playheadTargetLag() const;

    // What the layout pass placed, in the strip's coordinates (y down).
    QRectF playedHighlightFrame() const { return playedHighlightFrame_; }
    QRectF progressLineFrame() const { return progressLineFrame_; }
    // The same as drawn: on device pixels, as of the last pass that moved them.
    QRectF drawnHighlightFrame() const;
    QRectF drawnProgressLineFrame() const;
    QPointF playheadCentre() const { return playheadCentre_; }
    const ControlsTextLabel& elapsedLabel() const { return elapsedLabel_; }
    const ControlsTextLabel& precisionLabel() const { return precisionLabel_; }
    const ControlsTextLabel& remainingLabel() const { return remainingLabel_; }
    // The right-hand label's text: the remaining or the total time.
    QString displayedRightTimeText() const { return remainingLabel_.text.text; }

    // The precision label. Each show ends a fade under way; a tracking rate
    // outranks the content until it is cleared. The owner decides when the
    // label has been up long enough and expires it: it fades, then empties.
    void showSpeed(double speed);
    void showTracking(double rate);
    void clearTracking();
    void showFrame(std::int64_t number);
    void followPlaybackFrame(std::optional<KeyboardNavigationDirection> direction);
    PrecisionContent precisionContent() const { return precision_.content(); }
    void setPrecisionContent(PrecisionContent content);
    void expirePrecision();
    bool isTrackingRateDisplayed() const { return precision_.trackingRate().has_value(); }
    bool isFrameNumberDisplayed() const { return precision_.content().kind == PrecisionContent::Kind::frame; }
    // None while the label is hidden.
    std::optional<QString> displayedPrecisionText() const;
    // The label's own opacity, fading after it expires.
    double precisionOpacity() const { return NonNumbers::clamped(precisionAlpha_.presentationValue(), 0, 1); }
    static std::string trackingSymbol(double rate, double preferredSpeed)
    {
        return PrecisionDisplay::trackingSymbol(rate, preferredSpeed);
    }
    static std::string frameNumberText(std::int64_t number, std::int64_t count, std::optional<int> digits = {})
    {
        return PrecisionDisplay::frameNumberText(number, count, digits);
    }

    // The opacity on screen: 0 while hidden, else the fade's current value.
    double onScreenOpacity() const;
    bool isHiddenOrHasHiddenAncestor() const;

    ChromeBackgroundBlurView& blurView() const { return *blurView_; }
    TimeScaleView& timeScaleView() const { return *timeScaleView_; }
    // Null only once its parent has deleted it.
    ScrubberPlayheadView* playheadView() const { return playheadView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class ControlsArtworkView;
    friend class ControlsLabelsView;
    friend class ControlsTimelineView;

    void displayRefresh();
    void updateDynamicPresentation();
    void layoutTimeline(double x);
    void layoutLabels(double base);
    void updateVisibility();
    void applyHidden(bool hidden);
    void adoptParent();
    void placePlayhead();
    void reportBackdropAlpha(double alpha);
    void propagateOpacity();
    void refreshGlyph();
    bool isOnScreen() const;
    void recordPlayheadPresentation(bool appliedLayout) const;
    void recordRequestedPosition(std::string_view name, std::optional<double> position,
        std::optional<double> requested, std::optional<std::uint64_t> operationID) const;
    void acknowledgeSettlement(double position);

    // Precision label.
    void cancelPrecisionFade();
    // The label's text for the base position, without placing it.
    void refreshPrecisionText(double base);
    // The same, placed at once, so a text that does not fit never shows.
    void updatePrecisionDisplay();

    // Mouse input.
    void mouseDragged(const QPointF& point);
    void mouseMoved(const QPointF& point);
    // The media position under the strip's x.
    double scrubPosition(double x) const;
    double columnAt(double x) const;
    bool isInGlyphZone(const QPointF& point) const;
    bool isDrawnTextHit(const ControlsTextLabel& label, double alpha, const QPointF& point) const;
    bool clickIsConsumed(const QPointF& point) const;
    void updatePlayheadHover(const QPointF& point);
    void updatePlayheadHoverFromPointer();
    void setPlayheadHovered(bool hovered);
    void recordInput(std::string_view name, const QPointF& point, bool withY, std::optional<double> requested) const;

    Scheduler& scheduler_;
    DisplayLinkSubscription frames_;

    bool isVisuallyShown_ = true;
    bool isKeyboardSeekIndicatorShown_ = false;
    bool showsTotalTime_ = false;
    std::optional<PlaybackMovementRegime> movementRegime_;
    std::optional<PlaybackPlayheadPresentation> playheadPresentation_;
    bool showsTimeScale_ = true;
    PlaybackState displayedPlaybackState_;
    UserFacingPlaybackState userFacingPlaybackState_ = UserFacingPlaybackState::paused;
    RequestedPositionState requested_;
    bool isDragging_ = false;
    std::optional<double> lastScrubInputColumn_;
    bool scrubOperationBegan_ = false;
    bool playheadIsHovered_ = false;
    double stateReceivedAt_;
    PrecisionDisplay precision_;
    // The precision label's own opacity and the token of its latest show or
    // fade, which a fade's completion must still hold to act.
    Fader precisionAlpha_;
    std::uint64_t precisionTransitionID_ = 0;
    int paintedPrecisionLevel_ = -1;

    // The strip's alpha and the time scale's own, each under a token that
    // every new change replaces, so a stale fade's completion does nothing.
    Fader alpha_;
    std::uint64_t visibilityAnimationID_ = 0;
    bool hidden_ = false;
    Fader timeScaleAlpha_;
    std::uint64_t timeScaleAnimationID_ = 0;

    ChromeBackgroundBlurView* blurView_;
    ControlsArtworkView* artworkView_;
    ControlsTimelineView* dynamicArtworkView_;
    TimeScaleView* timeScaleView_;
    ControlsLabelsView* labelsView_;
    QPointer<ScrubberPlayheadView> playheadView_;

    QRectF playedHighlightFrame_;
    QRectF progressLineFrame_;
    QPointF playheadCentre_ { 0, 0.5 };
    ControlsTextLabel elapsedLabel_;
    ControlsTextLabel precisionLabel_;
    ControlsTextLabel remainingLabel_;
    // What is on screen, in device pixels, so a pass that would draw the
    // same picture repaints nothing.
    struct DrawnTimeline {
        long x = 0;
        long highlight = 0;
        long line = 0;
        // None yet: the first pass always draws.
        int height = -1;
        double pixelRatio = 1;
        bool operator==(const DrawnTimeline&) const = default;
    };
    DrawnTimeline drawnTimeline_;
    int paintedOpacityLevel_ = -1;
    bool showedPause_ = false;
};

} // namespace orvan
