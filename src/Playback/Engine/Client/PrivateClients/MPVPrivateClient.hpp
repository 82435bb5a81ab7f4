#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"

#include <memory>
#include <string>

namespace orvan {

class MPVDecoderExecutionDomain;

// A private engine client made for one request, so that the events of that
// one command can be waited for without touching the main event stream.
// Destroyed with the request through the domain, unless the domain has kept
// the client with a boundary whose evidence was lost.
class MPVPrivateClient final {
public:
    // Creation may fail: the client is then empty.
    MPVPrivateClient(MPVClientAPI& api, std::shared_ptr<MPVDecoderExecutionDomain> execution, mpv_handle* parent,
        const std::string& name);
    ~MPVPrivateClient();
    MPVPrivateClient(const MPVPrivateClient&) = delete;
    MPVPrivateClient& operator=(const MPVPrivateClient&) = delete;

    mpv_handle* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // The domain's retained boundary owns the client from now on.
    void handOver() { handedOver_ = true; }

private:
    std::shared_ptr<MPVDecoderExecutionDomain> execution_;
    mpv_handle* handle_ = nullptr;
    bool handedOver_ = false;
};

} // namespace orvan
