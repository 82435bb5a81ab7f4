#pragma once

// The window controller over a fake playback, with the real geometry and
// full-screen presentation and recording coordinators for the rest, on two
// screens side by side: A (1440×875 points, pixel ratio 1) and B
// (1920×1080 points, ratio 2) to its right.

#include "Media/Persistence/PersistenceStore.hpp"
#include "PlaybackWithViews.hpp"
#include "PolicyOverride.hpp"
#include "Presentation/Mode/PresentationModeCoordinator.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace orvan::test {

class GeometryFixture : public WithPolicy {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2u) << "the two screens of the configuration";
        store = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        PlayerCoordinatorFactory factory = recordingFactory(recording);
        factory.geometry = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
        factory.presentation = [](PlayerWindowController& player) -> std::unique_ptr<PlayerPresentationCoordinating> {
            return std::make_unique<PresentationModeCoordinator>(player, PlayerCoordinatorFactory::standIns().presentation(player));
        };
        controller = PlayerWindowController::create({
            .playback = playback,
            .persistence = store,
            .openErrorPresenter = std::make_shared<RecordingErrorPresenter>(recording),
            .coordinators = std::move(factory),
        });
    }

    void TearDown() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
    }

    static QScreen& screenA() { return *QGuiApplication::screens().at(0); }
    static QScreen& screenB() { return *QGuiApplication::screens().at(1); }

    PlayerWindow& window() const { return controller->playerWindow(); }
    PlayerGeometryCoordinating& geometry() const { return controller->geometry(); }
    QRect frame() const { return window().geometry(); }

    static PlaybackState video(const std::string& name, double width, double height)
    {
        PlaybackState state;
        state.url = "/media/" + name;
        state.mediaKind = MediaKind::video;
        state.videoSize = VideoSize { width, height };
        state.duration = 10;
        return state;
    }
    static PlaybackState audio(const std::string& name)
    {
        PlaybackState state;
        state.url = "/media/" + name;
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
    // A new file: its open forgets what the window was sized for.
    void open(const PlaybackState& state)
    {
        geometry().setCurrentVideoSize(std::nullopt);
        controller->setHasSizedCurrentFile(false);
        publish(state);
    }

    TemporaryFolder folder;
    std::shared_ptr<PersistenceStore> store;
    std::shared_ptr<PlaybackWithViews> playback = std::make_shared<PlaybackWithViews>();
    Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
};

} // namespace orvan::test
