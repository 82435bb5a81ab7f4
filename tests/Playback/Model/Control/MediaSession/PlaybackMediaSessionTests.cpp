/*
 * Checks that a media session starts paused, stamps its own identity on the tokens and handoffs of
 * its transport, and refers to its host without owning it. A counting host and a state-change
 * callback serve as probes: construction must leave both at zero, while a transport request must
 * reach the host. The last test destroys the host first and shows that the session keeps working.
 */
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orvan {
namespace {

using Mode = PlaybackTransportMode;

// Counts every call, so a test can prove that nothing reached it.
class CountingHost final : public PlaybackTransportSessionHost {
public:
    void transportSynchronize(const Mode&) override { ++calls; }
    void transportUpdateEngineRate(double) override { ++calls; }
    void transportUpdateAppRate(double) override { ++calls; }
    void transportUpdatePendingDestination(const PlaybackHandoff&) override { ++calls; }
    void transportBeginPausedDestination(const PlaybackHandoff&) override { ++calls; }
    void transportBeginEngineDestination(const PlaybackHandoff&) override { ++calls; }
    void transportBeginAppDestination(const PlaybackHandoff&, bool) override { ++calls; }
    void transportCancelEffects(const TransportOperationToken&) override { ++calls; }
    void transportReconcileRecoveredMode(const Mode&, const PlaybackTransportAnchor&) override { ++calls; }
    // A const query with a fixed answer, which leaves the count alone.
    bool transportAppDestinationIsActive() const override { return false; }

    int calls = 0;
};

TEST(PlaybackMediaSession, EachSessionStartsPausedAndAtGenerationZeroUnderItsOwnIdentityWithoutCallingAnything)
{
    const auto host = std::make_shared<CountingHost>();
    int stateChanges = 0;
    // Both sessions share one host and one counter, so a call made by either constructor would
    // show in the checks at the end.
    const PlaybackMediaSession first(host, [&] { ++stateChanges; });
    const PlaybackMediaSession second(host, [&] { ++stateChanges; });

    EXPECT_NE(first.id(), second.id());
    for (const PlaybackMediaSession* session : { &first, &second }) {
        EXPECT_EQ(session->previewGenerations().current, PreviewGeneration(0));
        EXPECT_EQ(session->transport().transportGeneration(), TransportGeneration(0));
        EXPECT_EQ(session->transport().state(), PlaybackTransportState::stable(Mode::paused()));
        EXPECT_EQ(session->transport().host(), host);
    }
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(host->calls, 0);
}

TEST(PlaybackMediaSession, TokensCarryTheSessionsIdentityAndReportToItsOwner)
{
    const auto host = std::make_shared<CountingHost>();
    int stateChanges = 0;
    PlaybackMediaSession session(host, [&] { ++stateChanges; });

    EXPECT_EQ(session.transport().takeOperationToken().mediaSessionID(), session.id());
    session.transport().request(Mode::primaryClock(1), PlaybackTransportAnchor {}, false);
    // The request leaves the transport in a handoff, without which this dereference would be
    // invalid.
    EXPECT_EQ(session.transport().state().handoff()->token().mediaSessionID(), session.id());
    // Taking a token and making a request report two state changes between them, but the host is
    // called just once.
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(host->calls, 1);

    // advance() returns the new generation, not the one it replaces.
    EXPECT_EQ(session.previewGenerations().advance(), PreviewGeneration(1));
    EXPECT_EQ(session.previewGenerations().current, PreviewGeneration(1));
}

TEST(PlaybackMediaSession, OutlivesItsHostWhoseReferenceThenReadsAsAbsent)
{
    auto host = std::make_shared<CountingHost>();
    // A weak reference does not keep the host alive, so its expiry after the reset proves that the
    // session holds no owning reference.
    const std::weak_ptr<CountingHost> watched = host;
    // The state-change callback is left out here, so the request below has neither a host nor an
    // owner to report to.
    PlaybackMediaSession session(host);

    host.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(session.transport().host(), nullptr);
    // With no host to carry it out, the request must still be accepted and recorded as a handoff.
    session.transport().request(Mode::logicalClock(-1), PlaybackTransportAnchor {}, true);
    EXPECT_TRUE(session.transport().state().handoff());
}

} // namespace
} // namespace orvan
