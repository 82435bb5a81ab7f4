#pragma once

// The real window controller with the real projection over a fake playback
// whose projection view is a plain widget, on three offscreen screens: A
// (the player's, 1440×900), B (1920×1080) and C (1280×1024) side by side,
// described to the program by an injected display list, with time moved by
// hand.

#include "ManualScheduler.hpp"
#include "Platform/Display/Displays.hpp"
#include "PolicyOverride.hpp"
#include "Presentation/Projection/ProjectionCoordinator.hpp"
#include "Presentation/Projection/ProjectionWindow.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "WindowOnFakePlayback.hpp"
#include "WithProjection.hpp"

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvan::test {

// A view that counts the pointer events reaching it.
class PointerCountingView final : public QWidget {
public:
    std::vector<QEvent::Type> seen;

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            seen.push_back(event->type());
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
};

class ProjectionFixture : public WithPolicy {
protected:
    static constexpr std::uint32_t idA = 101;
    static constexpr std::uint32_t idB = 202;
    static constexpr std::uint32_t idC = 303;

    static DisplayDescription display(std::uint32_t id, const char* name, DisplayGeometry geometry)
    {
        DisplayDescription description;
        description.id = id;
        description.name = name;
        description.geometry = geometry;
        return description;
    }
    static DisplayDescription a() { return display(idA, "A", { 0, 0, 1440, 900 }); }
    static DisplayDescription b() { return display(idB, "B", { 1440, 0, 1920, 1080 }); }
    static DisplayDescription c() { return display(idC, "C", { 3360, 0, 1280, 1024 }); }

    static void install(std::vector<DisplayDescription> displays)
    {
        Displays::installForTesting(std::make_shared<DisplayList>(std::move(displays)));
    }

    void SetUp() override
    {
        install({ a(), b(), c() });
        window.playback->projectionView = projectionView;
        window.makeController(withProjection(window.factory()), &scheduler);
        controller().showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller().playerWindow()));
        window.publish(WindowOnFakePlayback::video("clip.mp4", 1280, 720));
    }

    void TearDown() override
    {
        window.releaseController();
        delete projectionView.data();
        Displays::installForTesting(nullptr);
    }

    PlayerWindowController& controller() { return *window.controller; }
    ProjectionCoordinator& projection() { return static_cast<ProjectionCoordinator&>(controller().projectionCoordinator()); }
    std::optional<std::uint32_t> target() { return controller().activeProjectionDisplayID(); }
    std::optional<std::uint32_t> remembered() { return window.store->projectionDisplayID(); }
    std::string title() { return controller().projectionMenuTitle(); }

    // The projection key, as the key table gets it.
    void pressG()
    {
        PlayerKeyBindingRouter& router = controller().navigation().keyBindingRouter();
        const PlatformKeyEvent g { 5, KeyModifierFlags::none, false };
        router.keyDown(g, controller());
        router.keyUp(g, controller());
    }

    // How often the playback's projection rendering was switched.
    long renderingSwitches(bool on)
    {
        const std::string call = on ? "setProjectionRenderingEnabled(true)" : "setProjectionRenderingEnabled(false)";
        const auto& calls = window.playback->calls();
        return std::count(calls.begin(), calls.end(), call);
    }

    ManualScheduler scheduler;
    QPointer<PointerCountingView> projectionView = new PointerCountingView;
    WindowOnFakePlayback window;
};

} // namespace orvan::test
