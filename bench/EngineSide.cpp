// libmpv alone: a bare client with the player's start-up options whose
// OpenGL render context (with advanced control, as the player's) renders
// straight into the default framebuffer of a Qt OpenGL window. The window
// repaints only when the engine has a new frame, whose frame number is read
// back before the swap. Every command is sent
// asynchronously: the window's thread renders, and a synchronous engine call
// there could wait on the renderer itself.
#include "BenchRun.hpp"
#include "FrameCode.hpp"

#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Shared/DecimalText.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLWindow>
#include <QPointer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orvan::bench {

namespace {

// Owns the render context but only borrows the engine. Painting runs from update() through paintGL
// to frameSwapped, and the frame number read in paintGL waits in renderedCode_ until the swap
// reports it.
class EngineWindow final : public QOpenGLWindow {
public:
    explicit EngineWindow(DrawnFrames& drawn)
        : drawn_(drawn)
    {
        // The exchange empties renderedCode_, so each number is reported once: after frame 57 is
        // drawn the swap reports 57, and a later swap with no new frame reports none.
        QObject::connect(this, &QOpenGLWindow::frameSwapped, this,
            [this] { drawn_.swapped(SideClock::now(), std::exchange(renderedCode_, std::nullopt)); });
    }
    ~EngineWindow() override
    {
        // Freeing the render context deletes OpenGL objects, which needs this window's context
        // current.
        makeCurrent();
        if (context_) {
            mpv_render_context_set_update_callback(context_, nullptr, nullptr);
            MPVOpenGLRenderContext::free(context_);
        }
        doneCurrent();
    }

    // Must be set before the window is first shown, because initializeGL creates the render
    // context from it.
    mpv_handle* engine = nullptr;

protected:
    void initializeGL() override
    {
        // On failure context_ stays null and paintGL draws nothing.
        const auto creation = MPVOpenGLRenderContext::create(engine);
        if (!std::holds_alternative<mpv_render_context*>(creation))
            return;
        context_ = std::get<mpv_render_context*>(creation);
        mpv_render_context_set_update_callback(context_, &renderUpdate, this);
    }

    void paintGL() override
    {
        if (!context_)
            return;
        // Advanced control: the engine's frame is taken only here.
        const bool newFrame = (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0;
        // The framebuffer is measured in device pixels: a 1280x720 window at ratio 1.5 gives a
        // 1920x1080 target.
        const qreal ratio = devicePixelRatio();
        mpv_opengl_fbo target { static_cast<int>(defaultFramebufferObject()), int(width() * ratio),
            int(height() * ratio), 0 };
        // OpenGL counts rows from the bottom; without the flip the picture would be upside down
        // and readFrameCode would look for the code at the wrong edge.
        int flip = 1;
        mpv_render_param parameters[] = { { MPV_RENDER_PARAM_OPENGL_FBO, &target },
            { MPV_RENDER_PARAM_FLIP_Y, &flip }, { MPV_RENDER_PARAM_INVALID, nullptr } };
        // Also done without a new frame, since a repaint Qt asks for itself still needs a picture
        // before the swap.
        mpv_render_context_render(context_, parameters);
        if (newFrame) {
            // readFrameCode reads whichever framebuffer is bound, and rendering may have left
            // another one bound.
            context()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
            renderedCode_ = readFrameCode(target.w, target.h);
        }
    }

private:
    // Engine thread: only hands the news to the window's thread.
    static void renderUpdate(void* data)
    {
        QPointer<EngineWindow> window(static_cast<EngineWindow*>(data));
        QMetaObject::invokeMethod(
            window, [window] { window->update(); }, Qt::QueuedConnection);
    }

    DrawnFrames& drawn_;
    mpv_render_context* context_ = nullptr;
    // The frame number of the new picture rendered for the next swap.
    std::optional<int> renderedCode_;
};

class EngineSide final : public BenchSide {
public:
    explicit EngineSide(EngineOptions options)
        : options_(std::move(options))
    {
    }
    ~EngineSide() override
    {
        // The window goes first because its render context must be freed before the engine is
        // destroyed.
        window_.reset();
        if (engine_) {
            mpv_set_wakeup_callback(engine_, nullptr, nullptr);
            mpv_terminate_destroy(engine_);
        }
    }

    bool show(int width, int height) override
    {
        engine_ = mpv_create();
        if (!engine_)
            return false;
        for (const auto& [name, value] : options_)
            mpv_set_option_string(engine_, name.c_str(), value.c_str());
        // Set after options_, so it overrides an audio output given there.
        mpv_set_option_string(engine_, "ao", "null");
        if (mpv_initialize(engine_) < 0)
            return false;
        mpv_observe_property(engine_, 0, "time-pos", MPV_FORMAT_DOUBLE);
        // Has to exist before the wakeup callback is set, as wakeUp posts its work to this window.
        window_ = std::make_unique<EngineWindow>(drawn_);
        window_->engine = engine_;
        mpv_set_wakeup_callback(engine_, &wakeUp, this);
        window_->resize(width, height);
        window_->show();
        // show() only requests the window; exposure arrives through events. The wait can also end
        // by timeout, so the state is checked again for the result.
        runEventsUntil([this] { return window_->isExposed(); }, exposureTimeout);
        return window_->isExposed();
    }

    void load(const std::string& clip, bool paused) override
    {
        // Sent ahead of loadfile so the file opens already paused or playing as asked.
        setFlag("pause", paused);
        command({ "loadfile", clip, "replace" });
    }

    void play() override { setFlag("pause", false); }

    void seek(double target, bool exact) override
    {
        // With keyframes at 4 and 6 seconds, an exact seek to 5.3 decodes on to 5.3, while the
        // other lands on a keyframe.
        command({ "seek", DecimalText::shortest(target), exact ? "absolute+exact" : "absolute+keyframes" });
    }

    void step(bool forward) override { command({ forward ? "frame-step" : "frame-back-step" }); }

    bool track(double rate) override
    {
        // The engine's own speed stops at 100.
        const double speed = rate < 0 ? -rate : rate;
        // Written as a negation so that NaN is refused too, before anything is sent to the engine.
        if (!(speed <= 100))
            return false;
        // The engine's speed carries no sign, so direction goes separately: a rate of -2.5 becomes
        // backward at 2.5.
        setText("play-dir", rate < 0 ? "backward" : "forward");
        setText("speed", DecimalText::shortest(speed));
        setFlag("pause", false);
        return true;
    }

    void endTracking() override
    {
        // Pausing first keeps the clip from running on at normal speed while speed and direction
        // are restored.
        setFlag("pause", true);
        setText("speed", "1");
        setText("play-dir", "forward");
    }

    std::optional<double> position() override { return position_; }

private:
    static void wakeUp(void* data)
    {
        auto* self = static_cast<EngineSide*>(data);
        // The engine forbids calling its functions inside this callback, so draining is queued to
        // the window's thread.
        QMetaObject::invokeMethod(
            self->window_.get(), [self] { self->drainEvents(); }, Qt::QueuedConnection);
    }

    void drainEvents()
    {
        // One wakeup can stand for several events, so the queue is emptied; the zero timeout keeps
        // the thread from blocking.
        for (;;) {
            mpv_event* event = mpv_wait_event(engine_, 0);
            if (event->event_id == MPV_EVENT_NONE)
                return;
            if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto* property = static_cast<mpv_event_property*>(event->data);
                // A time-pos that becomes unavailable arrives without a double, and position_ then
                // keeps its last value.
                if (property->format == MPV_FORMAT_DOUBLE)
                    position_ = *static_cast<double*>(property->data);
            }
        }
    }

    void command(std::vector<std::string> words)
    {
        std::vector<const char*> arguments;
        for (const auto& word : words)
            arguments.push_back(word.c_str());
        // The engine finds the end of the list by this null: a three-word seek passes four
        // pointers.
        arguments.push_back(nullptr);
        mpv_command_async(engine_, 0, arguments.data());
    }

    void setFlag(const char* name, bool value)
    {
        // The flag format reads an int, so a bool's address would not do.
        int flag = value ? 1 : 0;
        mpv_set_property_async(engine_, 0, name, MPV_FORMAT_FLAG, &flag);
    }

    void setText(const char* name, const std::string& value)
    {
        const char* text = value.c_str();
        // The string format expects the address of the char pointer, not the pointer itself.
        mpv_set_property_async(engine_, 0, name, MPV_FORMAT_STRING, &text);
    }

    const EngineOptions options_;
    mpv_handle* engine_ = nullptr;
    std::unique_ptr<EngineWindow> window_;
    std::optional<double> position_;
};

} // namespace

std::unique_ptr<BenchSide> makeEngineSide(EngineOptions options)
{
    // No engine starts here; that waits for show(), which reports failure by returning false.
    return std::make_unique<EngineSide>(std::move(options));
}

} // namespace orvan::bench
