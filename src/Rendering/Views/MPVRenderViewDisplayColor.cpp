// The video view's display colour: the profile of the display it is on,
// the user's setting, the extended-range state of its surface, and the
// controls backdrop drawn over the frame.
#include "Rendering/Views/MPVRenderView.hpp"

#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"
#include "Rendering/Frames/ProjectionTargetScreen.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace orvan {

bool MPVRenderView::isInProjectionWindow() const
{
    return dynamic_cast<const ProjectionTargetScreen*>(window()) != nullptr;
}

// The screen whose colour and range matter: a projection window's target
// screen, else the screen the view's window is on.
std::optional<DisplayDescription> MPVRenderView::presentationScreen() const
{
    if (const auto* projection = dynamic_cast<const ProjectionTargetScreen*>(window()))
        return projection->projectionTargetScreen();
    return Displays::shared().describe(screen());
}

double MPVRenderView::screenExtendedRange() const
{
    const auto display = presentationScreen();
    return display ? display->maximumExtendedRange : 1.0;
}

void MPVRenderView::updateDisplayColorProfile(const std::optional<DisplayDescription>& screen)
{
    const auto& displays = Displays::shared();
    if (auto* pipeline = frameSource().framePipeline())
        pipeline->setMaximumScreenPotential(displays.maximumPotentialExtendedRange());
    markForDisplay();
    if (textureDrawing_.replaceDisplayColorProfile(DisplayColorProfile::resolve(screen, displays))
        && colorProfileEnabled())
        markForDisplay();
}

void MPVRenderView::refreshDisplayColorProfile()
{
    if (const auto* projection = dynamic_cast<const ProjectionTargetScreen*>(window())) {
        // Without its target screen the projection keeps the profile it has.
        if (const auto target = projection->projectionTargetScreen())
            updateDisplayColorProfile(target);
        return;
    }
    updateDisplayColorProfile(Displays::shared().describe(screen()));
}

// Any change of the screens' parameters: one added, removed or made
// primary, the window moved to another screen, or the screen it is on
// changed its mode, scale or refresh rate.
void MPVRenderView::observeScreenChanges()
{
    stopObservingScreenChanges();
    if (isInProjectionWindow())
        return;
    auto* handle = window()->windowHandle();
    if (handle) {
        screenObservations_.push_back(QObject::connect(handle, &QWindow::screenChanged, this, [this](QScreen* now) {
            observeScreenParameters(now);
            followScreenChange();
        }));
    }
    if (qGuiApp) {
        const auto changed = [this] { followScreenChange(); };
        screenObservations_.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenAdded, this, changed));
        screenObservations_.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed));
        screenObservations_.push_back(
            QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed));
    }
    observeScreenParameters(handle ? handle->screen() : screen());
}

void MPVRenderView::observeScreenParameters(QScreen* current)
{
    for (const auto& connection : screenParameterObservations_)
        QObject::disconnect(connection);
    screenParameterObservations_.clear();
    if (!current)
        return;
    const auto changed = [this] { followScreenChange(); };
    auto& observations = screenParameterObservations_;
    observations.push_back(QObject::connect(current, &QScreen::geometryChanged, this, changed));
    observations.push_back(QObject::connect(current, &QScreen::physicalDotsPerInchChanged, this, changed));
    observations.push_back(QObject::connect(current, &QScreen::logicalDotsPerInchChanged, this, changed));
    observations.push_back(QObject::connect(current, &QScreen::refreshRateChanged, this, changed));
}

void MPVRenderView::followScreenChange()
{
    refreshDisplayColorProfile();
    markForDisplay();
    reconfigureFrameSource();
}

void MPVRenderView::stopObservingScreenChanges()
{
    for (const auto& connection : screenObservations_)
        QObject::disconnect(connection);
    screenObservations_.clear();
    observeScreenParameters(nullptr);
}

void MPVRenderView::setColorProfileEnabled(bool enabled)
{
    if (enabled == appliesDisplayColor_)
        return;
    appliesDisplayColor_ = enabled;
    markForDisplay();
    if (projectionDestination_)
        projectionDestination_->markForDisplay();
}

bool MPVRenderView::colorProfileEnabled() const
{
    return sharedFrameSource_ ? sharedFrameSource_->appliesDisplayColor_ : appliesDisplayColor_;
}

std::optional<std::string> MPVRenderView::displayColorProfileName() const
{
    const auto& profile = textureDrawing_.displayColorProfile();
    if (!profile)
        return std::nullopt;
    return profile->localizedName;
}

void MPVRenderView::setExtendedOutput(bool on)
{
    wantsExtendedLayerContent_ = on;
    wantsExtendedSurface_ = on;
}

void MPVRenderView::updatePresentationContext(bool extended)
{
    if (!context())
        return;
    // The float presentation surface cannot be had (see
    // extendedContextCurrent_), so the target is always the standard one.
    static_cast<void>(extended);
    const bool usingExtended = false;
    if (extendedContextCurrent_ == usingExtended) {
        if (usingExtended)
            setExtendedOutput(true);
        return;
    }
    // The backdrop's surfaces belong to the context being left.
    controlsBackdrop_.releaseSurfaces();
    extendedContextCurrent_ = usingExtended;
    setExtendedOutput(usingExtended);
}

void MPVRenderView::drawControlsBackdrop(const ControlsBackdropInput& input)
{
    controlsBackdrop_.draw(input, { devicePixelRatioF(), inLiveResize_, controlsBackdropAlpha_ });
}

void MPVRenderView::setControlsBackdropAlpha(double alpha)
{
    if (const auto stored = ControlsBackdropAlpha::update(controlsBackdropAlpha_, alpha)) {
        controlsBackdropAlpha_ = *stored;
        // The backdrop is drawn under the controls, which the surface
        // would cover.
        updatePresentationPath();
        markForDisplay();
    }
}

} // namespace orvan
