/*
 * Notes property writes under a mutex before passing them to the real engine, so that a test can
 * ask afterwards what one handle was sent.
 */
#pragma once

#include "ForwardingMPVClientAPI.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

// The real engine, with every property write noted, per handle, in the
// order the engine received it.
class WriteRecordingEngine final : public ForwardingMPVClientAPI {
public:
    using Write = std::pair<std::string, std::string>;

    int setPropertyString(mpv_handle* handle, const std::string& name, const std::string& value) override
    {
        {
            // The lock covers the note alone and is released before the engine is called.
            std::lock_guard lock(mutex_);
            writes_.emplace_back(handle, Write { name, value });
        }
        // The write is already noted here, so one that the engine refuses is listed too.
        return ForwardingMPVClientAPI::setPropertyString(handle, name, value);
    }

    std::vector<Write> writes(mpv_handle* handle)
    {
        // Returns copies, which later writes leave unchanged.
        std::lock_guard lock(mutex_);
        std::vector<Write> found;
        for (const auto& [target, write] : writes_) {
            if (target == handle) {
                found.push_back(write);
            }
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<mpv_handle*, Write>> writes_;
};

} // namespace orvan::test
