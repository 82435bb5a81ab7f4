// The saved choice of tracks on the real engine through the program's
// window: an open with a saved state selects its audio track and adds its
// subtitle files as soon as the engine lists the file's tracks, and a saved
// file that is gone is left out without a word.
#include "Application/PlaybackComposition.hpp"
#include "MainLoop.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

TEST(TrackSelectionOnEngine, ASavedStateSelectsItsAudioAndAddsItsReadableSubtitleFilesOnceTheTracksAppear)
{
    Log::setSinkForTesting([](std::string_view) {});
    test::TemporaryFolder folder;
    test::Recording recording;
    PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
    dependencies.persistence = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
    dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
    auto controller = PlayerWindowController::create(std::move(dependencies));

    const MediaReplacementBehavior behavior {
        .targetMediaState = SavedMediaState { .audioTrackID = 2,
            .attachedSubtitleURLs = { folder / "gone.srt", TestMedia::externalSubtitles() } },
        .targetPaused = true,
    };
    controller->mediaReplacement().beginOpen(TestMedia::tracks(), false, false, behavior);
    const auto listsAddedFile = [&] {
        controller->playback()->refreshTrackList();
        const auto tracks = controller->playback()->state().subtitleTracks;
        return std::any_of(tracks.begin(), tracks.end(), [](const SubtitleTrack& track) {
            return track.externalFilename() == TestMedia::externalSubtitles().string();
        });
    };
    ASSERT_TRUE(runMainUntil([&] { return !controller->mediaReplacement().isTransitioning() && listsAddedFile(); }, 20))
        << "the file opens and its saved subtitle file is added";
    EXPECT_TRUE(runMainUntil([&] { return controller->playback()->state().selectedAudioTrackID == 2; }, 5));
    EXPECT_EQ(controller->playback()->state().subtitleTracks.size(), 2u);
    EXPECT_EQ(controller->trackSelection().attachedSubtitleURLs(),
        (std::vector<std::filesystem::path> { folder / "gone.srt", TestMedia::externalSubtitles() }));
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);

    controller->prepareForTermination();
    controller.reset();
    Log::setSinkForTesting({});
}

} // namespace
} // namespace orvan
