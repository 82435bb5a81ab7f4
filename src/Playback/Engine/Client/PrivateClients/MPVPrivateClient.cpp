/*
 * Creates a client from a parent handle and holds the domain alive until the client can be
 * destroyed through it.
 */
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

namespace orvan {

MPVPrivateClient::MPVPrivateClient(MPVClientAPI& api, std::shared_ptr<MPVDecoderExecutionDomain> execution,
    mpv_handle* parent, const std::string& name)
    : execution_(std::move(execution))
    , handle_(parent ? api.createClient(parent, name) : nullptr)
{
}

MPVPrivateClient::~MPVPrivateClient()
{
    // After a handover the retained boundary still uses the client, so it must outlive this
    // object.
    if (handle_ && !handedOver_)
        execution_->destroyClient(handle_);
}

} // namespace orvan
