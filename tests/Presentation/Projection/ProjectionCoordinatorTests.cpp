// The projection command, the displays it may use, the display it
// remembers and the changes that end it, on the real window controller.
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Presentation/Projection/ProjectionContentView.hpp"
#include "ProjectionFixture.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace orvan::test {
namespace {

using Projection = ProjectionFixture;

// Finds one of the application's actual screens, as opposed to the display descriptions a test
// installs. The result is null when no screen has that name.
QScreen* screenNamed(const char* name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name))
            return screen;
    }
    return nullptr;
}

TEST_F(Projection, OnlyDisplaysOfAnotherDesktopAreEligible)
{
    // A mirror has an identity of its own but the same geometry as A. The cases below turn on
    // that: eligibility goes by the desktop a display shows, not by its number.
    DisplayDescription mirrorOfA = display(404, "A mirror", a().geometry);
    struct Case {
        const char* name;
        std::vector<DisplayDescription> displays;
        std::vector<std::uint32_t> eligible;
        std::string title;
    };
    // The fourth case lists the mirror before A, so a rule that merely skipped the first display
    // would fail. With nothing eligible the title stays general; otherwise it names the first
    // eligible display.
    const std::vector<Case> cases {
        { "one screen", { a() }, {}, "Project to Secondary Display" },
        { "A and its mirror", { a(), mirrorOfA }, {}, "Project to Secondary Display" },
        { "A, its mirror and B", { a(), mirrorOfA, b() }, { idB }, "Project to B" },
        { "a mirror of A listed first", { mirrorOfA, a(), b() }, { idB }, "Project to B" },
        { "A, B and C", { a(), b(), c() }, { idB, idC }, "Project to B" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        install(each.displays);
        std::vector<std::uint32_t> eligible;
        for (const auto& screen : projection().eligibleScreens(&controller().playerWindow()))
            eligible.push_back(screen.id);
        EXPECT_EQ(eligible, each.eligible);
        EXPECT_EQ(title(), each.title);
        EXPECT_EQ(projection().canToggle(&controller().playerWindow(), *window.playback), !each.eligible.empty());
        pressG();
        EXPECT_EQ(target(), each.eligible.empty() ? std::nullopt : std::optional(each.eligible.front()));
        // No time has passed since the start, so the display is not remembered. The next case
        // begins with the first eligible display again.
        controller().stopProjection();
    }
}

// The command within the choosing time moves on, after it stops; a display
// is remembered once the projection stayed on it for the whole time.
TEST_F(Projection, TheCommandCyclesWhileTheChoiceIsFreshAndRemembersAKeptDisplay)
{
    // One press: how long to wait before it, and which display is projected to and which is
    // remembered right after it.
    struct Step {
        double wait;
        std::optional<std::uint32_t> target;
        std::optional<std::uint32_t> remembered;
    };
    struct Case {
        const char* name;
        std::optional<std::uint32_t> rememberedBefore;
        // Each a G after the wait, then what it left.
        std::vector<Step> steps;
        // The time waited after the last step, and what is remembered then.
        std::optional<std::uint32_t> rememberedAfter;
    };
    // In the second case C is reached after 0.5 s and then kept for 1.5 s, so C is remembered and
    // the next G stops. In the fourth the start is on C, the last display, and a quick G stops
    // instead of wrapping round to B.
    const std::vector<Case> cases {
        { "past the last display it stops, B stays remembered", idB,
            { { 0, idB, idB }, { 0.5, idC, idB }, { 0.5, std::nullopt, idB } }, idB },
        { "kept on C, C is remembered and the next G stops", idB,
            { { 0, idB, idB }, { 0.5, idC, idB }, { 1.5, std::nullopt, idC } }, idC },
        { "a G after the choosing time stops", idB, { { 0, idB, idB }, { 1.5, std::nullopt, idB } }, idB },
        { "the remembered display starts it", idC, { { 0, idC, idC }, { 0.2, std::nullopt, idC } }, idC },
        { "nothing remembered starts on the first", std::nullopt, { { 0, idB, std::nullopt } }, idB },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case sets its own starting memory, since the one before may have stored a display.
        window.store->setProjectionDisplayID(each.rememberedBefore);
        int stepNumber = 0;
        for (const auto& step : each.steps) {
            SCOPED_TRACE(++stepNumber);
            scheduler.advance(step.wait);
            pressG();
            EXPECT_EQ(target(), step.target);
            EXPECT_EQ(remembered(), step.remembered);
        }
        // Two seconds are past the choosing time, so a display still projected to is remembered
        // now. After a stop nothing is pending and the memory stays as it was.
        scheduler.advance(2);
        EXPECT_EQ(remembered(), each.rememberedAfter);
        controller().stopProjection();
    }
}

// The menu's command is the key's: twice within the choosing time moves on
// to the next display; a second press later stops what the first started.
TEST_F(Projection, TheMenuCommandCyclesWithinTheChoosingTimeAndStopsLater)
{
    const auto choose = [&] { controller().perform({ "toggleProjection:", std::monostate {}, {}, std::nullopt }); };
    choose();
    EXPECT_EQ(target(), idB);
    scheduler.advance(0.5);
    choose();
    EXPECT_EQ(target(), idC);
    // C was stopped at once and so was never remembered. That is why the second round begins on B
    // again and not on C.
    controller().stopProjection();
    scheduler.advance(2);

    choose();
    EXPECT_EQ(target(), idB);
    scheduler.advance(1.5);
    choose();
    EXPECT_EQ(target(), std::nullopt);
}

// While projecting the Video menu's colour block names the projection's
// display too.
TEST_F(Projection, TheColourBlockNamesTheProjectionsDisplayWhileItProjects)
{
    // Collects the rows that only inform: those with a title but no action. The text is cut at the
    // colon because the value after it depends on the display; a title without a colon is kept
    // whole.
    const auto information = [&] {
        std::vector<std::string> titles;
        for (const MenuItemState& each : controller().colorProfileMenuItems()) {
            if (each.action.empty() && !each.title.empty())
                titles.push_back(each.title.substr(0, each.title.find(':')));
        }
        return titles;
    };
    EXPECT_EQ(information(), (std::vector<std::string> { "Video Color", "Main Display Color" }));
    pressG();
    ASSERT_EQ(target(), idB);
    EXPECT_EQ(information(), (std::vector<std::string> { "Video Color", "Main Display Color", "Projection Display Color" }));
    controller().stopProjection();
}

TEST_F(Projection, AStopWithinTheChoosingTimeKeepsTheRememberedDisplay)
{
    window.store->setProjectionDisplayID(idC);
    pressG();
    ASSERT_EQ(target(), idC);
    // Half a second is too short for C to be confirmed anew, but C was remembered before. Stopping
    // early must neither clear that nor leave a choice open.
    scheduler.advance(0.5);
    controller().stopProjection();
    scheduler.advance(2);
    EXPECT_EQ(remembered(), idC);
    EXPECT_FALSE(projection().isChoosing());
    // A new store on the same file finds it, as the next launch does.
    const PersistenceStore relaunched(
        PersistenceStore::Storage { window.folder.path() / "Orvan.conf", window.folder.path() / "MediaStates" });
    EXPECT_EQ(relaunched.projectionDisplayID(), idC);
}

TEST_F(Projection, TheTitlesNameTheDisplay)
{
    window.store->setProjectionDisplayID(idC);
    // Before a start the title names the display the command would go to, here the remembered C
    // and not B, the first in the list.
    EXPECT_EQ(title(), "Project to C");
    pressG();
    EXPECT_EQ(title(), "Stop Projecting to C");
    scheduler.advance(2);
    EXPECT_EQ(title(), "Stop Projecting to C");
    pressG();
    EXPECT_EQ(title(), "Project to C");
}

TEST_F(Projection, StartingAndStoppingSwitchesRenderingAndTheWindow)
{
    pressG();
    // The window is asserted first because the next line dereferences it.
    ASSERT_TRUE(projection().window());
    ProjectionWindow& shown = *projection().window();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.geometry(), QRect(1440, 0, 1920, 1080));
    // The projection view itself is moved into the projection window and fills it. Its geometry is
    // relative to that window, so it starts at (0, 0) while the window starts at x = 1440.
    EXPECT_EQ(projectionView->window(), &shown);
    EXPECT_EQ(projectionView->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(renderingSwitches(true), 1);
    ASSERT_TRUE(shown.projectionTargetScreen());
    EXPECT_EQ(shown.projectionTargetScreen()->id, idB);
    // Without this wait the next G would fall within the choosing time and move on to C instead of
    // stopping.
    scheduler.advance(2);
    pressG();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(shown.targetDisplayID());
    EXPECT_FALSE(shown.projectionTargetScreen());
    EXPECT_EQ(renderingSwitches(false), 1);
    // The window is kept for the next projection.
    pressG();
    // Comparing addresses shows that the same window is used again. Stopping only hides it, which
    // also keeps the reference above valid.
    EXPECT_EQ(projection().window(), &shown);
}

TEST_F(Projection, ThePlayerWindowReachingTheProjectionsDesktopStopsIt)
{
    // C keeps its identity but gets the geometry of B, so the two show one desktop. A player
    // window on C then stands on the projection's desktop although the identities differ.
    const DisplayDescription cMirroringB = display(idC, "C", b().geometry);
    struct Case {
        const char* name;
        std::vector<DisplayDescription> displays;
        const char* movedOnto;
        bool stops;
    };
    const std::vector<Case> cases {
        { "onto B", { a(), b(), c() }, "B", true },
        { "onto a mirror of B", { a(), b(), cMirroringB }, "C", true },
        { "onto C", { a(), b(), c() }, "C", false },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        install(each.displays);
        pressG();
        ASSERT_EQ(target(), idB);
        // The screen is passed in as an argument and the window itself does not move. This tests
        // the decision alone; the next test goes through the window system.
        projection().mainWindowMoved(screenNamed(each.movedOnto), { window.playback });
        EXPECT_EQ(target().has_value(), !each.stops);
        controller().stopProjection();
    }
    // The same test when the screens change with the window moved there.
    install({ a(), b(), c() });
    pressG();
    // B spans x from 1440 to 3359, so 1600 puts the window on it. The assertion makes sure that
    // the move has taken effect before the screens are reported as changed.
    controller().playerWindow().move(1600, 100);
    ASSERT_EQ(controller().playerWindow().screen(), screenNamed("B"));
    projection().screenParametersChanged(&controller().playerWindow(), { window.playback });
    EXPECT_FALSE(target());
}

// The window system reports the player window on another screen: a
// projection onto that screen's desktop ends, one elsewhere goes on.
TEST_F(Projection, ThePlayerWindowsOwnScreenChangeStopsAProjectionOnItsDesktop)
{
    PlayerWindow& player = controller().playerWindow();
    player.show();
    // The window needs a native handle and a place on a screen before screen changes can be
    // reported for it, so the test waits for its first exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    pressG();
    ASSERT_EQ(target(), idB);
    // Moves the window and runs the event loop until its handle reports the named screen, for at
    // most 5 s. This is real time, not the scheduler's, because the report comes from the window
    // system.
    const auto movedOnto = [&](QPoint to, const char* screen) {
        player.move(to);
        return QTest::qWaitFor([&] { return player.windowHandle()->screen() == screenNamed(screen); }, 5000);
    };
    // B ends at 1440 + 1920 = 3360, so 3400 is on C and the projection on B goes on. The second
    // move to 1600 lands on B and ends it.
    ASSERT_TRUE(movedOnto({ 3400, 100 }, "C"));
    EXPECT_EQ(target(), idB);
    ASSERT_TRUE(movedOnto({ 1600, 100 }, "B"));
    EXPECT_FALSE(target());
}

TEST_F(Projection, ScreenChangesCoverTheDisplayAgainOrStopWhenItIsGone)
{
    pressG();
    scheduler.advance(0.5);
    // B at a new resolution: covered again, the choice still fresh.
    install({ a(), display(idB, "B", { 1440, 0, 2560, 1440 }), c() });
    controller().projectionCoordinator().screenParametersChanged(&controller().playerWindow(), { window.playback });
    ASSERT_EQ(target(), idB);
    EXPECT_EQ(projection().window()->geometry(), QRect(1440, 0, 2560, 1440));
    // Covering the display again is not a new start: rendering was switched on once, and a second
    // switch here would mean a needless restart.
    EXPECT_EQ(renderingSwitches(true), 1);
    // This is 1.1 s after the start but only 0.6 s after the screen change. B would not be
    // remembered yet if the change had started the choosing time again.
    scheduler.advance(0.6);
    EXPECT_EQ(remembered(), idB) << "the choosing time ran from the start";
    // B unplugged.
    install({ a(), c() });
    // The projection's display is missing from the new list. The projection ends as with a stop,
    // with the window hidden and rendering switched off once.
    controller().projectionCoordinator().screenParametersChanged(&controller().playerWindow(), { window.playback });
    EXPECT_FALSE(target());
    EXPECT_FALSE(projection().window()->isVisible());
    EXPECT_EQ(renderingSwitches(false), 1);
}

TEST_F(Projection, SoundIsNeverProjected)
{
    pressG();
    ASSERT_TRUE(target());
    // The fan-out stops a running projection when sound becomes active.
    window.publish(WindowOnFakePlayback::audio("tone.mp3"));
    EXPECT_FALSE(target());
    EXPECT_EQ(renderingSwitches(false), 1);
    EXPECT_EQ(title(), "Project to Secondary Display");
    // The wait rules out that the refusal below comes from an earlier choice still being open.
    scheduler.advance(2);
    pressG();
    EXPECT_FALSE(target());
}

TEST_F(Projection, AShutteredPlayerStartsTheProjectionShuttered)
{
    // The shutter is up before the projection exists, so the projection has to take over the
    // present state when it starts. No time is advanced before the opacity is checked.
    controller().setPrivacyShutterIsActive(true);
    pressG();
    ASSERT_TRUE(controller().projectionCoordinator().privacyShutterView());
    const PrivacyShutterView& shutter = *controller().projectionCoordinator().privacyShutterView();
    EXPECT_FALSE(shutter.isHidden());
    EXPECT_EQ(shutter.presentationAlpha(), 1) << "at once, not faded in";
    controller().revealPrivacyShutter();
    EXPECT_TRUE(shutter.isHidden()) << "lowered with the player's";
}

TEST_F(Projection, ALayoutLeavesTheIndicatorHiddenOrOpaque)
{
    pressG();
    VolumeIndicatorView& indicator = controller().volumeCoordinator().projectionIndicatorView();
    ASSERT_EQ(indicator.parentWidget(), &projection().window()->projectionContentView());
    // The three values stand for an indicator at rest, in the middle of a fade and fully shown. A
    // layout ends the fade: 0 becomes hidden, 0.4 becomes fully shown, and the opacity is 1 in
    // each case, ready for the next show.
    for (const double alpha : { 0.0, 0.4, 1.0 }) {
        SCOPED_TRACE(alpha);
        // Shown first, so that being hidden afterwards can only be the layout's doing.
        indicator.show();
        indicator.opacity().setValue(alpha);
        controller().projectionCoordinator().layoutContent();
        EXPECT_EQ(indicator.opacity().value(), 1);
        EXPECT_EQ(indicator.isHidden(), alpha == 0);
    }
    // The command leaves it in step with the main one, which is hidden.
    scheduler.advance(2);
    pressG();
    EXPECT_TRUE(indicator.isHidden());
    EXPECT_EQ(indicator.opacity().value(), 1);
}

// The command ends with the projection's indicator in step with the main
// one and the menus told, whatever it did.
TEST_F(Projection, TheCommandBringsTheIndicatorAndTheMenusUpToDate)
{
    int revalidations = 0;
    controller().setOnMenusNeedRevalidation([&] { ++revalidations; });
    VolumeCoordinating& volume = controller().volumeCoordinator();
    // The first press starts the projection and the second, 2 s later, stops it. Both directions
    // of the command are thus checked, each with a different state to bring over.
    for (const bool muted : { true, false }) {
        SCOPED_TRACE(muted);
        volume.mainIndicatorView().setMuted(muted);
        const int before = revalidations;
        pressG();
        EXPECT_EQ(volume.projectionIndicatorView().isMuted(), muted);
        // The test asks for at least one more call, not for an exact number, as one command may
        // announce several changes.
        EXPECT_GT(revalidations, before);
        scheduler.advance(2);
    }
    // With A alone there is no display to project to. The command still has to bring the indicator
    // into step and tell the menus.
    install({ a() });
    const int before = revalidations;
    volume.mainIndicatorView().setMuted(true);
    pressG();
    EXPECT_TRUE(volume.projectionIndicatorView().isMuted()) << "also when nothing could start";
    EXPECT_GT(revalidations, before);
}

} // namespace
} // namespace orvan::test
