#pragma once

#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

// A real, initialised libmpv with no video or audio output, for tests of the
// engine's own behaviour. Waiting here is on the engine's real time.
class TestEngine final {
public:
    explicit TestEngine(std::vector<std::pair<std::string, std::string>> extraOptions = {});

    mpv_handle* handle() const { return core_.get(); }
    MPVClientAPI& api() { return LibMPVClientAPI::shared(); }
    const MPVEngineDialect& dialect() const { return dialect_; }

    // Loads the file through the dialect and waits for playback to restart.
    bool load(const std::filesystem::path& file, const std::string& options = {});
    // Waits for the event on the core handle; false after `timeout` seconds.
    bool waitFor(mpv_event_id event, double timeout = 20);

private:
    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
};

} // namespace orvan::test
