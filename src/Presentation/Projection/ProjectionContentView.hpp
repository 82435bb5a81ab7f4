#pragma once

#include <QPointer>
#include <QWidget>

namespace orvan {

class DisplayLink;
class PrivacyShutterView;
class Scheduler;
class VolumeIndicatorView;

// What the projection display shows, on black, back to front: the
// projection's video view, its own privacy shutter and its own volume
// indicator. The video view and the indicator belong to others (the
// playback and the volume coordinator): the view only hosts them, and hands
// them back unparented when it goes. Main thread only.
class ProjectionContentView final : public QWidget {
public:
    ProjectionContentView(QWidget& videoView, VolumeIndicatorView& volumeIndicatorView, Scheduler& scheduler,
        DisplayLink& frameClock, QWidget* parent = nullptr);
    ~ProjectionContentView() override;

    QWidget* videoView() const { return videoView_; }
    VolumeIndicatorView* volumeIndicatorView() const;
    PrivacyShutterView& privacyShutterView() const { return *privacyShutterView_; }

    // Video and shutter fill the view; the indicator ends any slide or fade
    // at its resting frame, so it is never left half faded.
    void layoutNow();
    void setPrivacyShutterActive(bool active, bool animated);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> videoView_;
    QPointer<VolumeIndicatorView> volumeIndicatorView_;
    PrivacyShutterView* privacyShutterView_;
};

} // namespace orvan
