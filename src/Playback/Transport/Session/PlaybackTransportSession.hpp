#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportCoordinator.hpp"
#include "Playback/Transport/PlaybackTransportDirective.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/PlaybackTransportSessionHost.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

// The live transport of one media session: it asks its coordinator what a
// request means, reports every change of the transport state, and has its
// host carry out the answer. Handoffs are moved on, completed and recovered
// through it, always by token, so work of a superseded handoff or an earlier
// media session is refused. Main thread only.
//
// Made only through create(): the watchdog's recovery closure holds the
// session weakly, which needs shared ownership even though one media session
// is its only owner.
class PlaybackTransportSession final : public std::enable_shared_from_this<PlaybackTransportSession> {
    struct Key {
        explicit Key() = default;
    };

public:
    using ResourcesProvider = std::function<std::optional<PlaybackTransitionResources>()>;

    // A fresh media session identity, the transport stable in the initial
    // mode. Creation calls neither the host nor onStateChange.
    static std::shared_ptr<PlaybackTransportSession> create(std::weak_ptr<PlaybackTransportSessionHost> host,
        const PlaybackTransportMode& initialMode,
        std::function<void()> onStateChange = {});
    PlaybackTransportSession(Key, std::weak_ptr<PlaybackTransportSessionHost> host,
        const PlaybackTransportMode& initialMode, std::function<void()> onStateChange);
    PlaybackTransportSession(const PlaybackTransportSession&) = delete;
    PlaybackTransportSession& operator=(const PlaybackTransportSession&) = delete;

    PlaybackTransportState state() const { return coordinator_.state(); }
    PlaybackTransportMode stableOrTargetMode() const { return coordinator_.stableOrTargetMode(); }
    TransportGeneration transportGeneration() const { return coordinator_.transportGeneration(); }
    const MediaSessionID& mediaSessionID() const { return coordinator_.mediaSessionID(); }
    // Null once the host is gone.
    std::shared_ptr<PlaybackTransportSessionHost> host() const { return host_.lock(); }

    // allowsAudio only matters when an app-driven destination is begun.
    void request(const PlaybackTransportMode& mode, const PlaybackTransportAnchor& anchor, bool allowsAudio);
    void requestPositionContinuation(const PlaybackTransportMode& mode, const PlaybackTransportAnchor& anchor,
        bool allowsAudio);
    // A stable transport is left alone: nothing is re-synchronized.
    void restartHandoff(const PlaybackTransportAnchor& anchor, bool allowsAudio);

    // Progress of the handoff with this token; each is false, with no effect
    // on the host, for a stale token or a phase out of order.
    bool preparationBegan(const TransportOperationToken& token);
    bool awaitingDestinationEvidence(const TransportOperationToken& token);
    bool completeDestination(const TransportOperationToken& token);
    // A pause reaches its settlement from whatever phase its handoff got to,
    // so the remaining phases are walked and the handoff completed at once.
    bool completePausedDestination(const TransportOperationToken& token);

    TransportOperationToken takeOperationToken();
    // A position operation took the transport over and has already undone
    // the movement's effects; the host is not called.
    void settlePositionInterruption(const PlaybackTransportMode& mode);
    // Both leave the transport state as it is.
    void cancelEffects(const TransportOperationToken& token);
    void cancelActiveHandoffEffects();
    // Ends a handoff that cannot finish: its effects are undone, the
    // transport settles and the host reconciles the engine with it.
    bool recover(const TransportOperationToken& token);
    bool recoverActiveHandoff();

    // The handoff in flight as the transition watchdog sees it, owned by the
    // transport; absent while stable. The resources are asked again each
    // time a closure of the result runs.
    std::optional<PlaybackTransitionOwnership> transitionOwnership(ResourcesProvider resources);

private:
    void stateChanged() const;
    bool advance(const TransportOperationToken& token, PlaybackHandoffPhase phase);
    bool handoffIsIn(const TransportOperationToken& token, PlaybackHandoffPhase phase) const;
    void execute(const PlaybackTransportDirective& directive, bool allowsAudio);
    void begin(const PlaybackHandoff& handoff, bool allowsAudio);

    PlaybackTransportCoordinator coordinator_;
    // Weak: the host (the engine controller) owns this session's owner.
    std::weak_ptr<PlaybackTransportSessionHost> host_;
    const std::function<void()> onStateChange_;
};

} // namespace orvan
