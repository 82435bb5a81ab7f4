#pragma once

#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class MPVDecoderExecutionDomain;

// Hears the engine pause again: a private client told of nothing but the
// changes of "pause". It lives from one step to the next, so a step neither
// sets up a client nor looks at the engine while the engine plays the step's
// frame. Decoder queue only.
class MPVPauseWatch final {
public:
    // Creation may fail: the watch is then empty and waits for nothing.
    MPVPauseWatch(MPVClientAPI& api, std::shared_ptr<MPVDecoderExecutionDomain> execution, mpv_handle* parent,
        const std::string& name);

    explicit operator bool() const { return static_cast<bool>(client_); }

    // Drops the changes heard so far. Waits decide on what the engine answers
    // when asked, so an old change costs one early question, never a wrong
    // answer.
    void forget();

    // Returns once `paused` answers true or cannot tell, or once the clock
    // has reached `limit`. It asks after each change it hears, unless the
    // change was to playing, and after each quiet look: the engine that
    // plays and pauses again within one of its turns tells of neither.
    void awaitPause(const std::function<std::optional<bool>()>& paused, const Clock& clock, double limit);

    static constexpr double quietLook = 0.005;

private:
    MPVClientAPI& api_;
    MPVPrivateClient client_;
};

} // namespace orvan
