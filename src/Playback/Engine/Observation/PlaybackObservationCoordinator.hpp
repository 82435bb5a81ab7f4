#pragma once

#include "Playback/Engine/Observation/PlaybackObservationHost.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservationGate.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvan {

class MPVCommandWorker;
class MPVDecoderExecutionDomain;

// How the playback engine controller learns the state of the main engine:
// polled readings through the command worker, each kind behind its own
// single-flight gate, handed to the host only while they still belong to the
// state that asked for them. Main thread.
class PlaybackObservationCoordinator final : public std::enable_shared_from_this<PlaybackObservationCoordinator> {
public:
    static constexpr const char* readInvalidatedTrigger = "readInvalidated";

    // The host is held weakly: once it is gone nothing is asked for and no
    // reading in flight is delivered. Without frame publications,
    // publication readings are never taken.
    static std::shared_ptr<PlaybackObservationCoordinator> create(std::weak_ptr<PlaybackObservationHost> host,
        std::shared_ptr<MPVCommandWorker> commands, std::shared_ptr<MPVDecoderExecutionDomain> execution,
        std::shared_ptr<PlaybackObservationFramePublications> publications);

    void requestPlayback(bool telemetryOnly, bool extended, bool mediaContext, bool decoderConfiguration);
    void requestPublication(std::uint64_t serial);
    void requestCurrentPublication();
    void requestMediaLoadReadiness(const std::string& trigger, bool supersedesRead = false);
    void cancel();

    const MPVPlaybackObservationGate& periodicGate() const { return *periodicGate_; }
    const MPVPlaybackObservationGate& publicationGate() const { return *publicationGate_; }
    const MPVPlaybackObservationGate& loadGate() const { return *loadGate_; }

    struct Construction;
    PlaybackObservationCoordinator(const Construction&, std::weak_ptr<PlaybackObservationHost> host,
        std::shared_ptr<MPVCommandWorker> commands, std::shared_ptr<MPVDecoderExecutionDomain> execution,
        std::shared_ptr<PlaybackObservationFramePublications> publications);

private:
    using Gate = std::shared_ptr<MPVPlaybackObservationGate>;

    // Evaluated on the decoder queue before the read, before every property
    // read and after it.
    std::function<bool()> currency(const Gate& gate, const MPVPlaybackObservationGate::Request& request) const;
    void deliverPublication(const MPVPlaybackObservationGate::Request& request,
        const std::optional<MPVPlaybackObservation>& observation, std::uint64_t serial,
        const FramePublicationOrigin& origin);
    void deliverMediaLoad(const MPVPlaybackObservationGate::Request& request,
        const std::optional<MPVPlaybackObservation>& observation, const std::string& trigger);

    const std::weak_ptr<PlaybackObservationHost> host_;
    const std::shared_ptr<MPVCommandWorker> commands_;
    const std::shared_ptr<MPVDecoderExecutionDomain> execution_;
    const std::shared_ptr<PlaybackObservationFramePublications> publications_;
    const Gate periodicGate_ = std::make_shared<MPVPlaybackObservationGate>();
    const Gate publicationGate_ = std::make_shared<MPVPlaybackObservationGate>();
    const Gate loadGate_ = std::make_shared<MPVPlaybackObservationGate>();
};

} // namespace orvan
