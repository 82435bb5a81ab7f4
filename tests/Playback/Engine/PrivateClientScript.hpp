#pragma once

#include "FakeMPVClientAPI.hpp"
#include "ManualClock.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan::test {

using FakeEvent = FakeMPVClientAPI::Event;

inline FakeEvent replyEvent(std::uint64_t id, int error = 0, std::optional<std::variant<double, std::string>> result = {})
{
    return { MPV_EVENT_COMMAND_REPLY, error, id, std::move(result) };
}

inline FakeEvent engineEvent(mpv_event_id id)
{
    return { id, 0, 0, {} };
}

// How the engine answers a command it accepted: at once with a reply; a seek
// then starts and playback restarts, and anything else restarts playback.
inline std::vector<FakeEvent> settlesLikeTheEngine(const FakeMPVClientAPI::Call& call)
{
    const std::string& name = call.arguments.empty() ? std::string() : call.arguments.front();
    if (name == "seek" || name == "frame-back-step" || name == "orvan-seek" || name == "orvan-press-seek")
        return { replyEvent(call.replyUserData), engineEvent(MPV_EVENT_SEEK), engineEvent(MPV_EVENT_PLAYBACK_RESTART) };
    return { replyEvent(call.replyUserData), engineEvent(MPV_EVENT_PLAYBACK_RESTART) };
}

// Plays the engine's part for private-client commands on the fake engine:
// answers each asynchronous command with the events of `onSubmit` on the
// client that sent it, and lets the manual clock run on by `secondsPerWait`
// at every event wait, so that waits end by their deadlines in microseconds.
// A written "pause" reads back as a flag, as on the engine.
// Everything here runs on the decoder queue; set it up before the request.
class PrivateClientScript final {
public:
    using Call = FakeMPVClientAPI::Call;

    PrivateClientScript(FakeMPVClientAPI& engine, ManualClock& clock)
        : engine_(engine)
        , clock_(clock)
    {
        engine_.setCallObserver([this](const Call& call) { observe(call); });
    }
    ~PrivateClientScript() { engine_.setCallObserver({}); }
    PrivateClientScript(const PrivateClientScript&) = delete;
    PrivateClientScript& operator=(const PrivateClientScript&) = delete;

    std::function<std::vector<FakeEvent>(const Call&)> onSubmit = settlesLikeTheEngine;
    // Told of every engine call after the above.
    std::function<void(const Call&)> onCall;
    double secondsPerWait = 0.05;

private:
    void observe(const Call& call)
    {
        if (call.function == "waitEvent")
            clock_.advance(secondsPerWait);
        // The engine reads its pause back as a flag, whatever form set it.
        if (call.function == "setPropertyString" && call.arguments.size() == 2 && call.arguments[0] == "pause")
            engine_.setProperty("pause", call.arguments[1] == "yes");
        if (call.function == "commandAsync" && onSubmit) {
            for (const auto& event : onSubmit(call))
                engine_.queueEvent(call.handle, event);
        }
        if (onCall)
            onCall(call);
    }

    FakeMPVClientAPI& engine_;
    ManualClock& clock_;
};

} // namespace orvan::test
