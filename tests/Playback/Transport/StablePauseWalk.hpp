#pragma once

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include "FakeMainViewPresentation.hpp"
#include "FakePlaybackCommanding.hpp"
#include "LoadedPlaybackCore.hpp"
#include "ManualScheduler.hpp"
#include "RecordingTransportHost.hpp"
#include "StablePauseFakes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvan::test {

// The transport session and the stable pause wired as the playback wires
// them: a pause handoff begins its paused destination on the stable pause,
// which opens its anchor settlement through the host, and the settled pause
// completes the handoff through the session.
struct PauseWalk {
    using Mode = PlaybackTransportMode;
    using Origin = PlaybackTransportAnchor::Origin;

    // Where the walk pauses: exact in binary.
    static constexpr double at = 12.5;

    PauseWalk()
    {
        transition.connect(host, presentation, movement);
        host->mediaSessionID = session->mediaSessionID();
        host->completeHandoff
            = [this](const TransportOperationToken& token) { return session->completePausedDestination(token); };
        host->beginAnchorSettlement = [this](StablePlaybackAnchorSettlementReason reason, double position) {
            transition.beginAnchorSettlement(session->mediaSessionID(), reason, position);
        };
        transportHost->during = [this](const std::string& line) {
            if (line.rfind("beginPaused", 0) == 0) {
                transition.beginTransportHandoff(*session->state().handoff(), *commands, *session);
            }
        };
        transition.currentSettlementGeneration = [this]() -> std::optional<std::uint64_t> {
            const auto& pending = transition.pendingAnchor();
            return pending ? std::optional(pending->generation) : std::nullopt;
        };
    }

    // Through a completed handoff to the mode.
    void play(const Mode& mode = Mode::primaryClock(1))
    {
        session->request(mode, { .position = 10 }, false);
        const TransportOperationToken token = session->state().handoff()->token();
        ASSERT_TRUE(session->preparationBegan(token));
        ASSERT_TRUE(session->awaitingDestinationEvidence(token));
        ASSERT_TRUE(session->completeDestination(token));
    }
    void pause(Origin origin = Origin::engineProgress)
    {
        session->request(Mode::paused(), { .position = at, .origin = origin }, false);
    }
    TransportOperationToken handoffToken() const { return session->state().handoff()->token(); }
    // The token of the transport as it runs now.
    TransportOperationToken currentToken() const { return { session->mediaSessionID(), session->transportGeneration() }; }

    void sample(bool paused, double position, std::uint64_t serial, bool drawn = true,
        const std::optional<MPVDecoderConfigurationObservation>& configuration = std::nullopt)
    {
        presentation->latest = serial;
        if (drawn) {
            presentation->drawn = serial;
        }
        transition.observeOrdinarySettlement(paused, position, transition.ordinarySettlement().activeGeneration(),
            configuration);
    }

    // Evidence of an exact paused seek under the decoder revision in force.
    MPVDecoderFrameEvidence seekEvidence(double target) const
    {
        return { MPVDecoderTicket(domain, domain->observationRevision()), 7,
            MPVDecoderFrameEvidence::Seek { target, true }, true, target };
    }

    test::ManualScheduler scheduler;
    std::shared_ptr<PlaybackCore> core = loadedVideoCore();
    std::shared_ptr<FakeStablePauseHost> host = std::make_shared<FakeStablePauseHost>();
    std::shared_ptr<StablePauseTransition> owned = StablePauseTransition::create({
        .scheduler = scheduler,
        .core = core,
        .setEnginePaused = [this](bool paused) { host->setEnginePaused(paused); },
        .mediaSessionID = [this] { return host->mediaSessionID; },
        .displayedPlayhead = [this] { return host->displayedPlayhead; },
    });
    StablePauseTransition& transition = *owned;
    std::shared_ptr<FakeMainViewPresentation> presentation = std::make_shared<FakeMainViewPresentation>();
    std::shared_ptr<EngineDrivenMovement> movement = std::make_shared<EngineDrivenMovement>();
    std::shared_ptr<FakePlaybackCommanding> commands = std::make_shared<FakePlaybackCommanding>();
    std::shared_ptr<RecordingTransportHost> transportHost = std::make_shared<RecordingTransportHost>();
    std::shared_ptr<PlaybackTransportSession> session = PlaybackTransportSession::create(transportHost, Mode::paused());
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
};

// Where every walk pauses, for the test files, which compile together.
inline constexpr double at = PauseWalk::at;

} // namespace orvan::test
