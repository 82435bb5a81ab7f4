#pragma once

#include "FakePlaybackEvents.hpp"
#include "FakePlaybackMedia.hpp"
#include "FakePlaybackPosition.hpp"
#include "FakePlaybackRecord.hpp"
#include "FakePlaybackTracks.hpp"
#include "FakePlaybackTransport.hpp"
#include "FakePlaybackViews.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"

#include <memory>
#include <utility>

namespace orvan::test {

// A whole playback put together from the role fakes: it records every
// operation it receives in one log (property reads are not recorded),
// answers reads from the shared `values`, keeps the obvious state (the
// user-facing state with its announcement, the speed, pause, position,
// loaded file, tracking rate) and holds stable-anchor waits until the test
// resolves them. A test that drives one role only may take that role's fake.
// An engine test may derive from it to lead some members to real components.
class FakePlaybackControlling : public PlaybackControlling,
                                public FakePlaybackTransport,
                                public FakePlaybackPosition,
                                public FakePlaybackMedia,
                                public FakePlaybackTracks,
                                public FakePlaybackViews,
                                public FakePlaybackEvents {
public:
    explicit FakePlaybackControlling(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }
};

} // namespace orvan::test
