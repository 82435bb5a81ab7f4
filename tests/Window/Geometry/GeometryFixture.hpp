#pragma once

// The window controller over a fake playback, with the real geometry and
// presentation (its full-screen presentation included) and recording
// coordinators for the rest, on two screens side by side: A (1440×875 points, pixel ratio 1) and B
// (1920×1080 points, ratio 2) to its right.

#include "PolicyOverride.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "WindowOnFakePlayback.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace orvan::test {

class GeometryFixture : public WithPolicy, public WindowOnFakePlayback {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2u) << "the two screens of the configuration";
        PlayerCoordinatorFactory factory = this->factory();
        factory.geometry = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
        factory.presentation = [](PlayerWindowController& player) -> std::unique_ptr<PlayerPresentationCoordinating> {
            return std::make_unique<PlayerPresentationCoordinator>(player);
        };
        makeController(std::move(factory));
    }

    void TearDown() override { releaseController(); }

    static QScreen& screenA() { return *QGuiApplication::screens().at(0); }
    static QScreen& screenB() { return *QGuiApplication::screens().at(1); }

    PlayerWindow& window() const { return controller->playerWindow(); }
    PlayerGeometryCoordinating& geometry() const { return controller->geometry(); }
    QRect frame() const { return window().geometry(); }

    // A new file: its open forgets what the window was sized for.
    void open(const PlaybackState& state)
    {
        geometry().setCurrentVideoSize(std::nullopt);
        controller->setHasSizedCurrentFile(false);
        publish(state);
    }
};

} // namespace orvan::test
