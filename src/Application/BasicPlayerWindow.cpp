#include "Application/BasicPlayerWindow.hpp"

#include "Platform/Log.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Rendering/MPVOpenGLRenderContext.hpp"
#include "Rendering/MPVRenderView.hpp"

#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cmath>

namespace orvan {

namespace {

constexpr double seekStep = 5;

std::optional<double> positiveFinite(const std::optional<MPVPlaybackPropertyValue>& value)
{
    if (!value)
        return std::nullopt;
    double number = 0;
    if (const auto* real = std::get_if<double>(&*value))
        number = *real;
    else if (const auto* integer = std::get_if<std::int64_t>(&*value))
        number = static_cast<double>(*integer);
    else
        return std::nullopt;
    if (!std::isfinite(number) || !(number > 0))
        return std::nullopt;
    return number;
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
    if (!startEngine())
        Log::write("the playback engine could not be started.");
}

BasicPlayerWindow::~BasicPlayerWindow()
{
    shutdown();
}

bool BasicPlayerWindow::startEngine()
{
    auto& api = LibMPVClientAPI::shared();
    core_ = MPVCoreHandle(api, api.create());
    if (!core_)
        return false;
    std::vector<std::pair<std::string, std::string>> options {
        { "vo", "libmpv" },
        { "video-timing-offset", "0" },
        { "keep-open", "yes" },
        { "hwdec", "auto-safe" },
    };
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(option);
    for (const auto& [name, value] : options)
        api.setOptionString(core_.get(), name, value);
    if (api.initialize(core_.get()) < 0) {
        core_.reset();
        return false;
    }
    dialect_ = MPVEngineDialect::read(api, core_.get());
    domain_ = MPVDecoderExecutionDomain::create(api);
    worker_ = MPVCommandWorker::create(domain_);
    worker_->attach(core_.get(), dialect_);
    events_ = std::make_unique<MPVEventWakeupBridge>(api);
    events_->attach(core_.get(), [this](const std::vector<MPVEventSnapshot>& events) { handleEvents(events); });
    api.setWakeupCallback(core_.get(), &MPVEventWakeupBridge::mpvWakeup, events_.get());
    return true;
}

void BasicPlayerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!renderContext_ && core_ && !startRenderContext())
        reportFailure(tr("The video output could not be started."));
    if (renderContext_ && pendingFile_) {
        auto file = std::move(*pendingFile_);
        pendingFile_.reset();
        open(file);
    }
}

bool BasicPlayerWindow::startRenderContext()
{
    if (!view_->framePipeline())
        return false;
    const auto creation = view_->performRenderAPI([this] { return MPVOpenGLRenderContext::create(core_.get()); });
    if (!creation || !std::holds_alternative<mpv_render_context*>(*creation))
        return false;
    renderContext_ = std::get<mpv_render_context*>(*creation);
    view_->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(renderContext_, &renderUpdate, this); });
    view_->activate(renderContext_, std::nullopt, domain_);
    return true;
}

// Engine thread: only signals demand.
void BasicPlayerWindow::renderUpdate(void* context)
{
    auto* window = static_cast<BasicPlayerWindow*>(context);
    window->view_->requestRender(window->renderContext_);
}

void BasicPlayerWindow::open(const std::filesystem::path& file)
{
    if (!worker_)
        return reportFailure(tr("The playback engine could not be started."));
    if (!renderContext_) {
        pendingFile_ = file;
        return;
    }
    currentFile_ = file;
    setWindowTitle(QString::fromStdString(file.filename().string()));
    paused_ = false;
    worker_->setProperty("pause", "no");
    worker_->command("loadfile", { file.string(), "replace", "-1" });
}

void BasicPlayerWindow::handleEvents(const std::vector<MPVEventSnapshot>& events)
{
    for (const auto& event : events) {
        if (event.is<MPVEventSnapshot::VideoReconfigured>()) {
            readVideoSize();
        } else if (const auto* end = event.as<MPVEventSnapshot::EndFile>(); end && end->isError && currentFile_) {
            reportFailure(tr("“%1” could not be played.").arg(QString::fromStdString(currentFile_->filename().string())));
            currentFile_.reset();
        }
    }
}

void BasicPlayerWindow::readVideoSize()
{
    auto width = std::make_shared<std::optional<double>>();
    worker_->readProperty(
        MPVPlaybackProperty::real("dwidth"), [] { return true; }, [width](auto value) { *width = positiveFinite(value); });
    worker_->readProperty(
        MPVPlaybackProperty::real("dheight"), [] { return true; }, [this, width](auto value) {
        const auto height = positiveFinite(value);
        if (*width && height && renderContext_)
            view_->updateVideoSize(FrameRenderSize { **width, *height }, renderContext_); });
}

void BasicPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    if (!worker_ || event->isAutoRepeat())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Space:
        paused_ = !paused_;
        worker_->setProperty("pause", paused_ ? "yes" : "no");
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        worker_->command("seek", { std::to_string(event->key() == Qt::Key_Left ? -seekStep : seekStep), "relative+exact" });
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BasicPlayerWindow::reportFailure(const QString& message)
{
    Log::write(message.toStdString());
    if (onFailure)
        onFailure(message);
    else
        QMessageBox::warning(this, tr("Orvan"), message);
}

void BasicPlayerWindow::shutdown()
{
    if (events_)
        events_->detachAndWait();
    if (renderContext_) {
        view_->deactivate(renderContext_);
        auto* context = std::exchange(renderContext_, nullptr);
        view_->performRenderAPI([context] { MPVOpenGLRenderContext::free(context); });
    }
    if (worker_)
        worker_->detachAndWait();
    core_.reset();
}

} // namespace orvan
