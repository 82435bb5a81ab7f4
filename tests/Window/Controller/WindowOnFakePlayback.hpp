#pragma once

// The real window controller over a fake playback with views, its store in
// a folder of its own and recording coordinators, for the tests of the
// coordinators that the window really makes (the factory says which).

#include "Media/Persistence/PersistenceStore.hpp"
#include "PlaybackWithViews.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

#include <memory>
#include <string>

namespace orvan::test {

struct WindowOnFakePlayback {
    // Starts from the recording factory; the caller puts the real
    // coordinators it tests into it.
    PlayerCoordinatorFactory factory() { return recordingFactory(recording); }

    void makeController(PlayerCoordinatorFactory coordinators, Scheduler* scheduler = nullptr)
    {
        controller = PlayerWindowController::create({
            .playback = playback,
            .persistence = store,
            .openErrorPresenter = std::make_shared<RecordingErrorPresenter>(recording),
            .scheduler = scheduler,
            // Never a modal panel in a test: counted, and cancelled.
            .openPanel =
                [this](const MediaFilePanel::Request&) {
                    ++openPanelsShown;
                    return std::optional<std::vector<std::filesystem::path>> {};
                },
            .coordinators = std::move(coordinators),
        });
    }

    int openPanelsShown = 0;

    void releaseController()
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
    }

    static PlaybackState video(const std::string& file, double width, double height)
    {
        PlaybackState state = audio(file);
        state.mediaKind = MediaKind::video;
        state.videoSize = VideoSize { width, height };
        return state;
    }
    static PlaybackState audio(const std::string& file)
    {
        PlaybackState state;
        state.url = "/media/" + file;
        state.mediaKind = MediaKind::audio;
        state.duration = 10;
        return state;
    }

    // A state of the active playback, as media replacement hands it on.
    void publish(const PlaybackState& state)
    {
        playback->values.state = state;
        controller->handleActivePlaybackState(state, false, true);
    }

    TemporaryFolder folder;
    std::shared_ptr<PersistenceStore> store = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
    std::shared_ptr<PlaybackWithViews> playback = std::make_shared<PlaybackWithViews>();
    Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
};

} // namespace orvan::test
