#pragma once

#include "FakePlaybackOperationSource.hpp"

#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orvan::test {

namespace Operations = PlaybackOperations;
using UserFacing = UserFacingPlaybackState;

// The clip the operations act on: 42 s into 100.
inline PlaybackState openClip()
{
    return PlaybackState { .url = "/media/clip.mp4", .position = 42, .duration = 100 };
}

// A recording fake playback with the clip open. Public, so that tables of
// cases can reach the playback through the fixture.
class OpenClipTest : public ::testing::Test {
public:
    OpenClipTest() { playback->values.state = openClip(); }

    std::shared_ptr<FakePlaybackControlling> playback = std::make_shared<FakePlaybackControlling>();
};

} // namespace orvan::test
