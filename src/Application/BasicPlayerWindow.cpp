#include "Application/BasicPlayerWindow.hpp"

#include "Platform/Log.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/MPVHardwareDecoding.hpp"
#include "Rendering/MPVOpenGLRenderContext.hpp"
#include "Rendering/MPVRenderView.hpp"

#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cmath>
#include <mpv/client.h>
#include <system_error>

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

// The reason line for a file the engine refused: what the file is, in the
// user's words, with the engine's own error text.
std::string engineFailureReason(const std::filesystem::path& file, int error)
{
    const std::string engineText = mpv_error_string(error);
    std::error_code failure;
    if (std::filesystem::file_size(file, failure) == 0 && !failure)
        return "The file is empty (" + engineText + ").";
    if (error == MPV_ERROR_UNKNOWN_FORMAT)
        return "It is not a media file Orvan can read (" + engineText + ").";
    return "The playback engine stopped with an error (" + engineText + ").";
}

std::string withoutTrailingNewline(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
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
    };
    for (auto& option : MPVHardwareDecoding::startupOptions())
        options.push_back(option);
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(option);
    for (const auto& [name, value] : options)
        api.setOptionString(core_.get(), name, value);
    if (api.initialize(core_.get()) < 0) {
        core_.reset();
        return false;
    }
    // What the engine says while it probes decoders and sound outputs is for
    // the debug log; without it nothing is asked for, and the engine prints
    // nothing itself.
    if (Log::debugEnabled())
        api.requestLogMessages(core_.get(), "v");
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
        Log::write("the video output could not be started.");
    if (pendingFile_) {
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
    // The video output starts when the window is first shown.
    if (worker_ && !renderContext_ && !isVisible()) {
        pendingFile_ = file;
        return;
    }
    if (!worker_ || !renderContext_)
        return reportOpenFailure(file, "The video renderer could not be initialized.");
    const auto resolution = resolver_.resolve(file);
    if (const auto* failure = std::get_if<LocalMediaFileResolutionFailure>(&resolution))
        return reportOpenFailure(file, failure->reason());
    currentFile_ = std::get<std::filesystem::path>(resolution);
    playing_ = false;
    setWindowTitle(QString::fromStdString(file.filename().string()));
    paused_ = false;
    worker_->setProperty("pause", "no");
    worker_->command("loadfile", { currentFile_->string(), "replace", "-1" });
}

void BasicPlayerWindow::handleEvents(const std::vector<MPVEventSnapshot>& events)
{
    for (const auto& event : events) {
        if (const auto* log = event.as<MPVEventSnapshot::Log>()) {
            Log::debug("engine: " + log->prefix + ": " + withoutTrailingNewline(log->text));
        } else if (event.is<MPVEventSnapshot::FileLoaded>()) {
            playing_ = currentFile_.has_value();
        } else if (event.is<MPVEventSnapshot::VideoReconfigured>()) {
            readVideoSize();
        } else if (const auto* end = event.as<MPVEventSnapshot::EndFile>(); end && end->isError && currentFile_) {
            const auto file = std::exchange(currentFile_, std::nullopt);
            playing_ = false;
            reportOpenFailure(*file, engineFailureReason(*file, end->error));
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
    if (!playing_)
        close();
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
