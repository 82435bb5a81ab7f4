#pragma once

#include "Window/Geometry/PlayerGeometryCoordinating.hpp"

namespace orvan {

class PlayerWindowController;

// The player window's geometry over the pure size rules: it gives them the
// policy's values, the screens' frames and the window's measures, and puts
// their results on the window. The window's title strip lies over the
// video, so frame and content are the same rectangle. The sizing screen is
// the window's, else the primary one; its visible frame is the available
// geometry, and physical pixels are its points times its pixel ratio.
class PlayerGeometryCoordinator final : public PlayerGeometryCoordinating {
public:
    explicit PlayerGeometryCoordinator(PlayerWindowController& player);

    void applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window) override;
    PlayerResizeMode resizeMode() const override { return resizeMode_; }
    void updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia, bool& hasSizedCurrentFile) override;

    std::optional<QSizeF> currentVideoSize() const override { return currentVideoSize_; }
    void setCurrentVideoSize(std::optional<QSizeF> size) override { currentVideoSize_ = size; }
    std::optional<double> replacementVideoHeight() const override { return replacementVideoHeight_; }
    void setReplacementVideoHeight(std::optional<double> height) override { replacementVideoHeight_ = height; }
    std::optional<double> videoHeightCue() const override { return videoHeightCue_; }
    void setVideoHeightCue(std::optional<double> height) override { videoHeightCue_ = height; }
    bool emptyWindowHeightIsAudioDerived() const override { return emptyWindowHeightIsAudioDerived_; }
    void setEmptyWindowHeightIsAudioDerived(bool derived) override { emptyWindowHeightIsAudioDerived_ = derived; }
    std::optional<double> currentReplacementVideoHeight() const override;

    QSizeF incomingVideoViewport(const QSizeF& videoSize, const std::optional<QRectF>& targetWindowFrame) override;
    QRectF fittedRestorationFrame(const QRectF& frame) override;
    QRectF fittedRestorationFrame(std::string_view frameText) override;
    void saveWindowGeometry() override;

    void captureWindowedGeometryForPresentation(PlayerWindow& window, const QScreen& screen) override;
    void restoreWindowedResizeMode() override;
    std::optional<QRectF> restoredWindowFrame() const override { return restoredWindowFrame_; }
    bool normalWindowIsBorderless() const override { return normalWindowIsBorderless_; }

    void resizeVideo(double nominalScale, bool centerOnScreen) override;
    std::map<VideoSizePolicy::Kind, VideoSizePolicy::Choice> forgivingVideoSizeChoices() const override;
    void applyVideoResize(double scale, bool centerOnScreen) override;
    void resizeStrictVideo(double scale, bool centerOnScreen) override;
    bool isVideoScaleAvailable(double scale) const override;
    std::optional<double> physicalPixelScale() const override;
    void resizeToPhysicalPixels(bool centerOnScreen) override;
    bool canFitVideoToScreen() const override;
    void resizeVideoToFitScreen() override;
    std::string videoSizeTitle(const std::string& title, double scale, bool percentage, bool centered) const override;
    bool validateForgivingVideoSize(MenuItemState& item, VideoSizePolicy::Kind kind, bool centered) const override;

    QSizeF constrainLiveResize(const QSizeF& size) const override;
    void liveResizeEnded() override;

private:
    void resizeForNaturalVideo(const QSizeF& size);
    void resizeForReplacementVideo(const QSizeF& size, double preservingHeight);
    void updateRestoredWindowFrameForReplacementVideo(const QSizeF& size);
    QSizeF naturalContentSize(const QSizeF& size, const QScreen& screen) const;
    QSizeF replacementContentSize(const QSizeF& size, double preservingHeight, const QScreen& screen) const;

    PlayerWindow& window() const;
    const QScreen* sizingScreen() const;
    // The visible frame the size commands measure against: the one captured
    // on entering the presentation while in it.
    std::optional<QRectF> sizingFrame() const;
    QRectF safeFrame(const QRectF& sizingFrame) const;
    bool mediaIsTransitioning() const;
    void setFrame(const QRectF& frame);
    void noteContentHeight();

    PlayerWindowController& player_;
    PlayerResizeMode resizeMode_ {};
    std::optional<QRectF> restoredWindowFrame_;
    std::optional<QSizeF> currentVideoSize_;
    std::optional<double> replacementVideoHeight_;
    std::optional<double> videoHeightCue_;
    bool emptyWindowHeightIsAudioDerived_ = false;
    bool normalWindowIsBorderless_ = false;
    std::optional<QRectF> normalVisibleFrame_;
};

} // namespace orvan
