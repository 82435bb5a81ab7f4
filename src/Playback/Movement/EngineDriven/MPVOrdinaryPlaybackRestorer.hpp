#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace orvan {

// Holds the command interface of engine-driven movement and hands the
// engine to it. Restoring ordinary playback is a command of that interface
// whose completion its caller proves itself, so no restoration is ever
// pending here: cancelling and publications have nothing to act on.
class MPVOrdinaryPlaybackRestorer final {
public:
    explicit MPVOrdinaryPlaybackRestorer(std::shared_ptr<MPVPlaybackCommanding> commands)
        : commands_(std::move(commands))
    {
    }

    void attach(mpv_handle* handle, MPVEngineDialect dialect = {}) { commands_->attach(handle, dialect); }
    // Waits for the commands already queued.
    void detachAndWait() { commands_->detachAndWait(); }
    void cancel() { }
    void framePublished(std::uint64_t, std::optional<double>) { }

    MPVPlaybackCommanding& commands() const { return *commands_; }
    const std::shared_ptr<MPVPlaybackCommanding>& sharedCommands() const { return commands_; }

private:
    std::shared_ptr<MPVPlaybackCommanding> commands_;
};

} // namespace orvan
