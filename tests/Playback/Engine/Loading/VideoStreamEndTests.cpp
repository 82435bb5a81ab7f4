// Where a file's pictures end, read from the generated edge clips: the time
// is on the engine's clock (a late first picture's offset kept, the file's
// start taken off), and a file that is not media has no end to tell.
#include "Playback/Engine/Loading/VideoStreamEnd.hpp"

#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace orvan::test;

TEST(VideoStreamEnd, ReadsTheLastPictureOfEachClip)
{
    struct Case {
        std::filesystem::path clip;
        double lastFrameTime;
        double frameInterval;
    };
    const Case cases[] {
        // 10 s of pictures at 25 a second, with sound to 12 s.
        { TestMedia::soundOutlastsPicture(), 9.96, 0.04 },
        // Two pictures a second for 2 s.
        { TestMedia::twoFramesASecond(), 1.5, 0.5 },
        // 4 s of pictures from about 1.41 s in a transport stream.
        { TestMedia::lateFirstPicture(), 1.41 + 3.96, 0.04 },
    };
    for (const auto& c : cases) {
        const auto end = VideoStreamEnd::read(c.clip);
        ASSERT_TRUE(end) << c.clip;
        EXPECT_NEAR(end->lastFrameTime, c.lastFrameTime, 0.02) << c.clip;
        EXPECT_NEAR(end->frameInterval, c.frameInterval, 0.001) << c.clip;
    }
}

TEST(VideoStreamEnd, TellsNothingOfWhatIsNotAPlayableLocalFile)
{
    TemporaryFolder folder;
    EXPECT_FALSE(VideoStreamEnd::read(folder.file("notes.txt", "not a picture in sight")));
    EXPECT_FALSE(VideoStreamEnd::read(folder / "gone.mp4"));
    EXPECT_FALSE(VideoStreamEnd::read(folder.path()));
}

} // namespace
} // namespace orvan
