// Media replacement in the real window controller on Qt's offscreen
// platform, over fake playbacks that the window's factory makes and whose
// reports the test sends: staging and commit, what reaches the window in
// between, the history, recents and session a commit records, the reveal,
// and an open that fails.
#include "FakePlaybackControlling.hpp"
#include "MainLoop.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinator.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/State/PlaybackStateOwning.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TraceCapture.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/PlayerRootView.hpp"
#include "WithMediaReplacement.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace orvan {
namespace {

using test::Log;

// A playback whose first published frame after a renderer switch waits for
// the test; every playback of one test draws into the same view.
class Engine : public test::FakePlaybackControlling {
public:
    explicit Engine(QWidget* view)
        : view_(view)
    {
    }
    QWidget* videoView() const override { return view_; }
    // The recorded name differs from that of the call without a callback, so a test can tell a
    // switch that waits for a frame from one that does not.
    void activateVideoRenderer(std::function<void()> onFirstFramePublished) override
    {
        record("activateVideoRenderer(onFirstFramePublished:)");
        firstFramePublished = std::move(onFirstFramePublished);
    }
    // Counted apart from the recorded calls, so the number survives a clearCalls in the middle of
    // a test.
    void shutdown() override
    {
        FakePlaybackControlling::shutdown();
        ++shutdowns;
    }

    // The engine's reports.
    void publish(PlaybackState state)
    {
        // The state is stored before it is reported, so a listener that asks the playback gets the
        // same answer as the one it was handed.
        values.state = std::move(state);
        // The local copy keeps the handler alive while it runs, even if the report leads the
        // window to replace or clear it.
        if (const auto report = onStateChange())
            report(values.state);
    }
    // The state needs a file by now, from a load or a published state, since its URL is
    // dereferenced.
    void publishFirstPicture()
    {
        if (const auto report = onVideoFrameReady())
            report(*values.state.url);
    }
    void publishFirstFrame()
    {
        ASSERT_TRUE(firstFramePublished) << "a renderer switch waits for its first frame";
        // The callback is taken out before it is called, so each switch publishes one first frame.
        // A second call without a new switch fails the assertion above.
        std::exchange(firstFramePublished, {})();
    }
    void fail(const std::string& message)
    {
        // Copied first, because handling the failure may change the state that the URL comes from.
        const auto url = values.state.url;
        if (const auto report = onLoadFailure())
            report(*url, message);
    }
    int count(const std::string& call) const
    {
        return static_cast<int>(std::count(calls().begin(), calls().end(), call));
    }

    void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed, bool paused,
        bool isAtEnd) override
    {
        FakePlaybackControlling::load(url, position, preferredSpeed, paused, isAtEnd);
        // The failure is reported from inside load, so whoever called it hears of the failure
        // before the call returns.
        if (failsAtOnce)
            fail("no such decoder");
    }

    std::function<void()> firstFramePublished;
    int shutdowns = 0;
    bool failsAtOnce = false;

private:
    // Becomes null when the window that took the view in deletes it, so an engine that outlives
    // the window does not hand out a dangling view.
    QPointer<QWidget> view_;
};

// One that tells whether its pause already holds an anchor.
class OwningEngine final : public Engine, public PlaybackStateOwning {
public:
    using Engine::Engine;
    UserFacingPlaybackState userFacingPlaybackState() const override { return Engine::userFacingPlaybackState(); }
    InternalPlaybackState internalPlaybackState() const override
    {
        // The anchor gets a new session ID at each call, so a test can rely on there being an
        // anchor but not on which one it is.
        if (holdsAnchor)
            return InternalPlaybackState::stablePaused({ .anchor = { .mediaSessionID = MediaSessionID(Uuid()) } });
        return InternalPlaybackState::engineDriven(1);
    }
    double preferredPlaybackSpeed() const override { return 1; }
    double mediaDuration() const override { return values.state.duration; }
    bool mediaIsAtEnd() const override { return false; }
    // Turns down each transition, so there is nothing for finishTransition to end.
    bool beginTransition(const PlaybackTransition&, const StablePlaybackAnchor&) override { return false; }
    void finishTransition(std::uint64_t, PlaybackTransitionOutcome) override { }

    bool holdsAnchor = false;
};

// A state with a known kind, a duration and a picture size. The tests set it against one that
// holds only a URL, which does not count as ready.
PlaybackState loaded(const std::filesystem::path& url, MediaKind kind = MediaKind::video)
{
    return { .url = url, .mediaKind = kind, .duration = 10, .videoSize = VideoSize { 640, 360 } };
}

// Holds a window controller over an outgoing playback, and the playbacks its factory makes, in
// order. A test calls make, then open, then sends the reports of the engine in made. The view has
// to stay declared before the outgoing engine, which is built from it.
class MediaReplacement : public test::WithPolicy {
protected:
    MediaReplacement()
        : view_(new QWidget)
        , outgoing(std::make_shared<Engine>(view_))
    {
        // Log messages are swallowed for the length of a test, and the destructor puts the usual
        // sink back.
        orvan::Log::setSinkForTesting([](std::string_view) {});
    }
    // The controller goes before the view. If its window has deleted the view by then, the guarded
    // pointer reads null and the delete does nothing; a view that no window took in is freed
    // there. A test that never made a controller, or has let it go, skips the termination.
    ~MediaReplacement() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        // The window it was put in took it along.
        delete view_.data();
        orvan::Log::setSinkForTesting({});
    }

    // The window with A playing in it.
    void make(bool withFactory = true)
    {
        // The store writes into the test's own folder, so settings and saved states stay out of
        // the user's.
        store = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        // Left empty when no factory is wanted, and the current playback then has to load the next
        // file itself.
        std::function<std::shared_ptr<PlaybackControlling>()> factory;
        if (withFactory)
            factory = [this]() -> std::shared_ptr<PlaybackControlling> {
                // The flags are read when an engine is made, not when the window is, so a test may
                // change them between two opens.
                auto engine = makesOwningEngines ? std::make_shared<OwningEngine>(view_)
                                                 : std::make_shared<Engine>(view_);
                engine->failsAtOnce = makesFailingEngines;
                // The test shares ownership, so an engine can still be asked for its shutdowns
                // after the controller has let it go.
                made.push_back(engine);
                return engine;
            };
        controller = PlayerWindowController::create({
            .playback = outgoing,
            .persistence = store,
            .playbackFactory = factory,
            .openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording),
            .coordinators = test::withMediaReplacement(test::recordingFactory(recording)),
        });
        // The first media is reported once the controller exists, so that the controller hears of
        // it. It arrives without an open, so it leaves no history entry and no recent document.
        // The log is cleared last.
        outgoing->publish(loaded(a));
        outgoing->setPaused(false);
        recording.log.clear();
    }
    MediaReplacementCoordinating& replacement() const { return controller->mediaReplacement(); }
    void open(const std::filesystem::path& url, MediaReplacementBehavior behavior = {}, bool reveal = false)
    {
        replacement().beginOpen(url, reveal, false, behavior);
    }
    // The staging engine through to its commit.
    void commitVideo(Engine& engine)
    {
        // The order is fixed: the kind and the first picture together start the renderer switch,
        // and only a switch leaves a callback for the first frame to call.
        engine.publish(loaded(*engine.values.state.url));
        engine.publishFirstPicture();
        engine.publishFirstFrame();
    }
    // Delivers the events already posted, which is where work put off to a later turn waits,
    // without running a whole event loop.
    void runLaterTurns() const { QCoreApplication::sendPostedEvents(); }
    bool logged(const std::string& entry) const
    {
        return std::find(recording.log.begin(), recording.log.end(), entry) != recording.log.end();
    }
    MediaChangeHistory& journal() const { return controller->history().journal(); }

    test::TemporaryFolder folder;
    QPointer<QWidget> view_;
    std::shared_ptr<Engine> outgoing;
    std::vector<std::shared_ptr<Engine>> made;
    bool makesOwningEngines = false;
    bool makesFailingEngines = false;
    test::Recording recording;
    std::shared_ptr<PersistenceStore> store;
    std::shared_ptr<PlayerWindowController> controller;
    const std::filesystem::path a = "/media/a.mp4";
    const std::filesystem::path b = "/media/b.mp4";
    const std::filesystem::path c = "/media/c.mp4";
};

TEST_F(MediaReplacement, AVideoCommitsOnItsFirstPublishedFrameAndTheOutgoingPlaybackGoesOnTheNextTurn)
{
    make();
    // The snapshot is taken before the open pauses the outgoing media, and it is what the new
    // history entry will lead back to.
    open(b, { .historyBefore = controller->history().currentSnapshot() });
    ASSERT_EQ(made.size(), 1u);
    Engine& staging = *made[0];
    EXPECT_TRUE(replacement().isTransitioning());
    EXPECT_EQ(outgoing->userFacingPlaybackState(), UserFacingPlaybackState::paused) << "the outgoing media pauses";
    // Nothing was saved for this file, so it loads without a position and at normal speed.
    EXPECT_EQ(staging.calls().back(), "load(/media/b.mp4, at: nil, preferredSpeed: 1, paused: false, isAtEnd: false)");

    staging.publish(loaded(b));
    // The subtitle margin call is made as the renderer switch begins, so counting it tells whether
    // and how often a switch was started.
    EXPECT_EQ(staging.count("prepareSubtitleMarginOffset(0)"), 0) << "no picture yet: nothing switches";
    staging.publishFirstPicture();
    EXPECT_EQ(staging.count("prepareSubtitleMarginOffset(0)"), 1);
    EXPECT_EQ(controller->playback(), outgoing) << "the outgoing media stays on screen until the first frame";
    // The same ready state again while the switch is in flight starts nothing.
    staging.publish(loaded(b));
    staging.publishFirstPicture();
    EXPECT_EQ(staging.count("prepareSubtitleMarginOffset(0)"), 1);
    EXPECT_EQ(staging.count("activateVideoRenderer(onFirstFramePublished:)"), 1);

    // The commit happens inside this report: by the time it returns the window has its new
    // playback and the transition is over.
    staging.publishFirstFrame();
    EXPECT_EQ(controller->playback(), made[0]);
    EXPECT_FALSE(replacement().isTransitioning());
    EXPECT_EQ(staging.count("presentPreparedVideoFrame()"), 1);
    EXPECT_EQ(staging.count("completePendingLoad()"), 1);
    EXPECT_EQ(staging.userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_TRUE(logged("presentation.settleSubtitleControlAvoidance"));
    EXPECT_EQ(outgoing->shutdowns, 0) << "the commit's turn stays short";
    // The outgoing engine's shutdown was posted by the commit and runs here.
    runLaterTurns();
    EXPECT_EQ(outgoing->shutdowns, 1);
    EXPECT_EQ(journal().entryCount(), 1u);
    EXPECT_EQ(journal().undoActionName(), "Open Media");
    // The first file came in by a bare report and not by an open, so it is not among the recent
    // documents.
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { b });
}

TEST_F(MediaReplacement, SoundCommitsOnItsFirstStateWithoutASwitchOrAPicture)
{
    make();
    open(b);
    Engine& staging = *made[0];
    staging.publish({ .url = b });
    EXPECT_EQ(controller->playback(), outgoing) << "a state of no known kind is not ready";
    staging.publish(loaded(b, MediaKind::audio));
    EXPECT_EQ(controller->playback(), made[0]);
    // Sound has no frame to wait for, so the renderer is activated without a callback and the
    // commit happens within the state report.
    EXPECT_EQ(staging.count("activateVideoRenderer()"), 1);
    EXPECT_EQ(staging.count("activateVideoRenderer(onFirstFramePublished:)"), 0);
    EXPECT_EQ(staging.count("presentPreparedVideoFrame()"), 0);
    EXPECT_EQ(staging.count("completePendingLoad()"), 1);
}

TEST_F(MediaReplacement, APictureBeforeTheKindWaitsForAVideoState)
{
    make();
    open(b);
    Engine& staging = *made[0];
    staging.publish({ .url = b });
    // The picture is reported once and comes before it is known to belong to a video, so it has to
    // be remembered until the kind arrives.
    staging.publishFirstPicture();
    EXPECT_EQ(staging.count("prepareSubtitleMarginOffset(0)"), 0);
    staging.publish(loaded(b));
    EXPECT_EQ(staging.count("prepareSubtitleMarginOffset(0)"), 1) << "the earlier picture counts";
    staging.publishFirstFrame();
    EXPECT_EQ(controller->playback(), made[0]);
}

TEST_F(MediaReplacement, WhileStagingTheOutgoingStatesStayHiddenButItsUserFacingChangesPass)
{
    make();
    open(b);
    recording.log.clear();
    outgoing->publish(loaded(a));
    EXPECT_FALSE(logged("presentation.controlsPlaybackStateChanged mediaChanged=0")) << "its pause stays hidden";
    EXPECT_EQ(controller->controlsView().userFacingPlaybackState(), UserFacingPlaybackState::paused);
    // Reports of the staging engine reach the window only as its commit.
    made[0]->setPaused(false);
    // The staging engine has just begun to play, but the strip still speaks for the outgoing
    // media, which is paused.
    EXPECT_EQ(controller->controlsView().userFacingPlaybackState(), UserFacingPlaybackState::paused);
    // The outgoing media is still the one on screen, so its being played again has to show in the
    // strip even during the transition.
    outgoing->setPaused(false);
    EXPECT_EQ(controller->controlsView().userFacingPlaybackState(), UserFacingPlaybackState::playing);
    // A switched track's first picture waits for the end of the transition.
    outgoing->onVideoTrackFrameReady()();
    EXPECT_FALSE(logged("presentation.settleSubtitleControlAvoidance"));
    made[0]->setPaused(true);
    commitVideo(*made[0]);
    EXPECT_TRUE(logged("presentation.controlsPlaybackStateChanged mediaChanged=1"));
    // The commit settles the subtitles as well, so its log entry has to go or the check below
    // would pass without the track's picture.
    recording.log.clear();
    made[0]->onVideoTrackFrameReady()();
    EXPECT_TRUE(logged("presentation.settleSubtitleControlAvoidance")) << "after it, it commits its size";
}

TEST_F(MediaReplacement, ASecondOpenWhileStagingReplacesTheFirstAndKeepsItsUndoOriginAndReveal)
{
    test::TraceCapture trace;
    make();
    const MediaSnapshot before = controller->history().currentSnapshot();
    ASSERT_EQ(before.url, a);
    // This open asks for a reveal and the next does not. The next is given an empty snapshot as
    // its origin and gets the first one's back in its place, because an open is still in flight.
    open(b, { .historyBefore = before }, true);
    // The window's own open takes the origin of the open in flight.
    open(c, { .historyBefore = replacement().historyOrigin(MediaSnapshot {}) });
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->shutdowns, 1);
    EXPECT_TRUE(recording.log.end() == std::find_if(recording.log.begin(), recording.log.end(), [](const auto& entry) {
        return entry.starts_with("openError");
    })) << "the abandoned open is no failure";
    // A late report of the abandoned engine changes nothing.
    made[0]->publish(loaded(b));
    // The URL and picture would be enough to start a switch if the abandoned engine were still
    // listened to.
    made[0]->publishFirstPicture();
    EXPECT_EQ(controller->playback(), outgoing);
    commitVideo(*made[1]);
    EXPECT_EQ(controller->playback(), made[1]);
    ASSERT_EQ(journal().entryCount(), 1u);
    // Undo leads to the media that was on screen before both opens. The file in between was never
    // shown and leaves no entry.
    EXPECT_EQ(journal().undoDestination()->snapshot(), before);
    EXPECT_EQ(trace.stop({ "media.windowRevealed" }).size(), 1u) << "the first open's reveal happens";
}

// The outgoing snapshot of each open: a failure puts back what it recorded,
// so after a second open the outgoing media, paused by the first, stays
// paused; after one it plays again once it rests on an anchor.
TEST_F(MediaReplacement, AFailedOpenEndsTheTransitionKeepsTheOutgoingMediaAndSaysWhy)
{
    const struct {
        int opens;
        std::size_t restoredPlays;
    } cases[] = { { 1, 1 }, { 2, 0 } };
    for (const auto& each : cases) {
        controller.reset();
        made.clear();
        outgoing = std::make_shared<Engine>(view_);
        make();
        // Both values are set before the opens, so a failure that reset them instead of keeping
        // them would show below.
        controller->setHasSizedCurrentFile(true);
        controller->geometry().setReplacementVideoHeight(480);
        for (int open = 0; open < each.opens; ++open)
            this->open(open == 0 ? b : c);
        // These wait for the file being opened. If the failure left them in place, the next file
        // to open would take them for its own.
        controller->trackSelection().setPendingDropSubtitleURLs({ "/media/b.srt" });
        made.back()->fail("unrecognized file format");
        EXPECT_FALSE(replacement().isTransitioning());
        // A's window keeps its sizing: its next state resizes nothing.
        EXPECT_TRUE(controller->hasSizedCurrentFile());
        EXPECT_EQ(controller->geometry().replacementVideoHeight(), 480);
        EXPECT_TRUE(controller->trackSelection().takePendingDropSubtitleURLs().empty());
        // History and recent documents are written by a commit, so an open that never gets there
        // leaves neither.
        EXPECT_EQ(journal().entryCount(), 0u);
        EXPECT_TRUE(store->recentDocumentURLs().empty());
        EXPECT_EQ(controller->playback(), outgoing);
        EXPECT_EQ(made.back()->shutdowns, 1);
        // The alert names the file whose open failed, which is the second when there were two, and
        // it appears once.
        EXPECT_EQ(std::count(recording.log.begin(), recording.log.end(),
                      "openError " + (each.opens == 1 ? b : c).filename().string() + ": unrecognized file format"),
            1);
        runLaterTurns();
        // Resuming shows as a wait for a stable anchor, not as an immediate play. With one open
        // the media was playing when it was recorded, giving one wait; with two it was already
        // paused, giving none.
        EXPECT_EQ(outgoing->pendingStableAnchorWaits(), each.restoredPlays) << each.opens << " opens";
        EXPECT_FALSE(controller->closedAfterFailedOpen()) << "the outgoing media is still shown";
    }
}

// A window on screen is brought forward once the pause holds its picture;
// one not yet shown draws nothing until it is, so it shows at the commit.
TEST_F(MediaReplacement, APausedOpenIsRevealedOnceItsPauseHoldsAnAnchor)
{
    makesOwningEngines = true;
    // The rows are a shown window whose pause has no anchor yet, which reveals later; a shown one
    // that has its anchor at the commit; and a window not yet shown, which reveals at the commit
    // without an anchor.
    const struct {
        bool windowShown;
        bool anchored;
        std::size_t revealsAtCommit;
    } cases[] = { { true, false, 0 }, { true, true, 1 }, { false, false, 1 } };
    for (const auto& each : cases) {
        controller.reset();
        made.clear();
        make();
        if (each.windowShown)
            controller->showWindow();
        open(b, { .targetPaused = true }, true);
        auto& staging = dynamic_cast<OwningEngine&>(*made[0]);
        EXPECT_EQ(staging.calls().back(), "load(/media/b.mp4, at: nil, preferredSpeed: 1, paused: true, isAtEnd: false)");
        staging.holdsAnchor = each.anchored;
        // The capture starts after the open, so it counts what the commit reveals and nothing from
        // before.
        test::TraceCapture atCommit;
        commitVideo(staging);
        EXPECT_EQ(staging.userFacingPlaybackState(), UserFacingPlaybackState::paused) << "nothing plays it";
        EXPECT_EQ(atCommit.stop({ "media.windowRevealed" }).size(), each.revealsAtCommit)
            << "shown " << each.windowShown << ", anchored " << each.anchored;
        test::TraceCapture atAnchor;
        // The first call fetches the handler that the window installed and the second runs it, as
        // the engine would on reaching its anchor.
        staging.onStableAnchorEstablished()(0);
        // The two captures together have to hold one reveal: if the commit had none the anchor
        // brings it, and if the commit had it the anchor adds nothing. The expected count is 0 or
        // 1, so the unsigned subtraction does not wrap.
        EXPECT_EQ(atAnchor.stop({ "media.windowRevealed" }).size(), 1 - each.revealsAtCommit) << "revealed once";
        EXPECT_TRUE(controller->playerWindow().isVisible());
    }
}

TEST_F(MediaReplacement, ACommitRecordsTheStepItCarriesTheOpenItIsOrNothingInStealthMode)
{
    const MediaSnapshot earlier { .url = "/media/earlier.mp4" };
    // Three entries are recorded first, which puts the index at 3. Undo of entry 1 sets it to 1
    // and redo of entry 1 sets it to 2, so the step's own number decides and not the index before
    // it. An ordinary open adds a fourth entry. In stealth mode the journal ends up empty, the
    // three earlier entries included.
    const struct {
        const char* name;
        std::optional<MediaHistoryNavigation> navigation;
        bool stealth;
        std::size_t entries;
        std::size_t index;
        std::size_t recents;
    } cases[] = {
        { "undo of entry 1", MediaHistoryNavigation::undo(1), false, 3, 1, 1 },
        { "redo of entry 1", MediaHistoryNavigation::redo(1), false, 3, 2, 1 },
        { "an ordinary open", std::nullopt, false, 4, 4, 1 },
        { "stealth mode", std::nullopt, true, 0, 0, 0 },
    };
    for (const auto& each : cases) {
        controller.reset();
        made.clear();
        changePolicy([&](AppPolicy::Configuration& policy) { policy.experimental.stealthModeAvailable = each.stealth; });
        make();
        store->setStealthMode(each.stealth);
        // The cases share one folder, so documents left by the case before would otherwise be
        // counted again.
        store->clearRecentDocuments();
        for (int entry = 0; entry < 3; ++entry)
            journal().record("Open Media", earlier, earlier);
        recording.log.clear();
        open(b, { .historyBefore = earlier, .historyNavigation = each.navigation, .recordsRecentDocument = true });
        commitVideo(*made[0]);
        EXPECT_EQ(journal().entryCount(), each.entries) << each.name;
        EXPECT_EQ(journal().index(), each.index) << each.name;
        EXPECT_EQ(store->recentDocumentURLs().size(), each.recents) << each.name;
        // The session coordinator is asked to save after each kind of commit, with stealth mode on
        // as well.
        EXPECT_TRUE(logged("sessionPersistence.saveLastSession")) << each.name;
    }
}

// The time one device pixel of the strip stands for, at most a second.
TEST_F(MediaReplacement, ThePlayheadTargetLagIsTheStripsTimePerPixel)
{
    make();
    // Lag is duration over width: 60 s over 1200 pixels is 0.05 s, while 3600 s over 1800 would be
    // 2 s and is held to 1. A width of zero also gives the limit and is not divided by, and
    // without a duration there is no lag.
    const struct {
        double duration;
        int width;
        double lag;
    } cases[] = { { 0, 1200, 0 }, { 60, 0, 1 }, { 3600, 1800, 1 }, { 60, 1200, 0.05 } };
    for (const auto& each : cases) {
        ControlsView& strip = controller->controlsView();
        strip.setPlaybackState({ .url = a, .duration = each.duration });
        strip.setGeometry(0, 0, each.width, 60);
        // The playback asks through a function each time, so a new duration or width counts at
        // once without being passed on.
        EXPECT_DOUBLE_EQ(outgoing->playheadTargetLag()(), each.lag) << each.duration << " s over " << each.width;
    }
    // The new engine is still staging. The strip shows the other media, so its time per pixel
    // would be wrong here and the limit is used.
    open(b);
    EXPECT_DOUBLE_EQ(made[0]->playheadTargetLag()(), 1.0) << "only the current playback gets the strip's";
}

TEST_F(MediaReplacement, WithoutAFactoryTheCurrentPlaybackLoadsTheFileAndCommitsWhenReady)
{
    make(false);
    outgoing->clearCalls();
    open(b);
    EXPECT_EQ(outgoing->calls().back(), "load(/media/b.mp4, at: nil, preferredSpeed: 1, paused: false, isAtEnd: false)");
    // Clears what the open logged, so the checks below see only the reports that follow it.
    recording.log.clear();
    // One engine is both outgoing and incoming here, so its reports have to be held back by
    // readiness and not by which engine sends them.
    outgoing->publish({ .url = b });
    EXPECT_FALSE(logged("presentation.controlsPlaybackStateChanged mediaChanged=1")) << "held back until ready";
    outgoing->publish(loaded(b));
    EXPECT_TRUE(replacement().isTransitioning()) << "a video waits for its first picture";
    // The picture commits at once. No renderer switch takes place between two playbacks, so there
    // is no first frame to publish.
    outgoing->publishFirstPicture();
    EXPECT_FALSE(replacement().isTransitioning());
    EXPECT_EQ(controller->playback(), outgoing);
    EXPECT_EQ(outgoing->count("presentPreparedVideoFrame()"), 1);
    // The playback that was there is the one that stays, so the commit must not shut it down as it
    // would an outgoing one.
    EXPECT_EQ(outgoing->shutdowns, 0);
}

// The committed file is followed on disk: a rename reaches the playback,
// the window's title, the strip and the recent documents, without a reload.
TEST_F(MediaReplacement, TheOpenFileIsFollowedWhenItIsRenamed)
{
    make();
    // A real file in the test's folder, since a rename can only be followed for something that
    // exists on disk.
    const auto file = folder / "b.mp4";
    const auto renamed = folder / "renamed.mp4";
    std::ofstream(file) << "data";
    open(file);
    commitVideo(*made[0]);
    // Forgets the load of the open itself, so a load found at the end could only come from the
    // rename.
    made[0]->clearCalls();
    std::filesystem::rename(file, renamed);
    // The rename is noticed through the main loop some time later, so the test runs the loop until
    // the title changes, up to a limit.
    ASSERT_TRUE(test::runMainUntil([&] { return controller->playerWindow().windowTitle() == "renamed.mp4"; }, 10));
    EXPECT_EQ(made[0]->state().url, renamed);
    EXPECT_EQ(controller->controlsView().playbackState().url, renamed);
    // The new name takes the place of the old one in the list and is not added beside it.
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { renamed });
    EXPECT_TRUE(std::none_of(made[0]->calls().begin(), made[0]->calls().end(),
        [](const std::string& call) { return call.starts_with("load("); }))
        << "no reload";
}

// MARK: - Drag preloading

// Files of the test's own, since a dragged file must resolve.
class DragPreloading : public MediaReplacement {
protected:
    DragPreloading()
    {
        // The content does not matter: the files only have to exist and be readable, while the
        // fake engines say what kind they are.
        for (const auto& file : { playing, dragged, other })
            std::ofstream(file) << "x";
    }
    // The window with the playing file in it, playing or paused.
    void makePlaying(bool paused = false, bool withFactory = true)
    {
        // Starts over with a new window and a new outgoing engine, so each row of a table can call
        // it without carrying anything over from the last.
        controller.reset();
        made.clear();
        outgoing = std::make_shared<Engine>(view_);
        make(withFactory);
        // The file is put into the window by a report and not by an open, so the journal is still
        // empty afterwards.
        outgoing->publish(loaded(playing));
        outgoing->setPaused(paused);
        outgoing->clearCalls();
        recording.log.clear();
        // No drag event is sent in these tests, so the state of a drag not yet decided is set by
        // hand. The replacement then turns it to accepted or rejected.
        root().setFileDragAcceptance(FileDragAcceptance::pending);
    }
    PlayerRootView& root() const { return controller->rootView(); }
    FileDragAcceptance acceptance() const { return root().dragAcceptance(); }
    // Counts the error alerts since the log was last cleared, whichever file they name.
    int alerts() const
    {
        return static_cast<int>(std::count_if(recording.log.begin(), recording.log.end(),
            [](const std::string& entry) { return entry.starts_with("openError"); }));
    }

    const std::filesystem::path playing = folder / "playing.mp4";
    const std::filesystem::path dragged = folder / "dragged.mp4";
    const std::filesystem::path other = folder / "other.mp4";
};

TEST_F(DragPreloading, HoveringPreloadsTheFileBesideThePlayingMediaAndChangesNothingOfIt)
{
    makePlaying();
    // A saved state for the dragged file, with values that are easy to recognise in the calls the
    // candidate receives.
    store->saveMediaState({ .position = 4, .preferredSpeed = 1.5, .subtitleTrackID = 3, .subtitlesVisible = true }, dragged);
    ASSERT_TRUE(replacement().beginDragCandidate(dragged));
    ASSERT_EQ(made.size(), 1u);
    Engine& candidate = *made[0];
    EXPECT_EQ(replacement().dragCandidatePlayback(), made[0]);
    // The whole list is compared, so order counts: preloading is turned on and the saved tracks
    // are chosen before the load, which takes the saved position and speed.
    EXPECT_EQ(candidate.calls(),
        (std::vector<std::string> { "setBackgroundPreloading(true)", "selectSubtitleTrack(3)", "setSubtitlesVisible(true)",
            "load(" + dragged.string() + ", at: 4, preferredSpeed: 1.5, paused: false, isAtEnd: false)" }));
    EXPECT_EQ(acceptance(), FileDragAcceptance::pending) << "until its playback knows the file";
    candidate.publish({ .url = dragged });
    EXPECT_EQ(acceptance(), FileDragAcceptance::pending) << "a state of no known kind";
    // The kind is known now, which is enough to accept the drag. A picture is not waited for.
    candidate.publish(loaded(dragged));
    EXPECT_EQ(acceptance(), FileDragAcceptance::accepted);
    candidate.publishFirstPicture();
    // The playing media: its playback, its tracks, its saved state, the
    // window's strip and its transition are all as they were.
    EXPECT_TRUE(outgoing->calls().empty()) << ::testing::PrintToString(outgoing->calls());
    EXPECT_TRUE(recording.log.empty()) << ::testing::PrintToString(recording.log);
    EXPECT_EQ(controller->controlsView().playbackState().url, playing);
    EXPECT_EQ(outgoing->userFacingPlaybackState(), UserFacingPlaybackState::playing);
    EXPECT_FALSE(replacement().isTransitioning());
    // A candidate counts among the live playbacks although no transition has begun and the window
    // does not show it.
    const auto live = replacement().livePlaybacks();
    EXPECT_NE(std::find(live.begin(), live.end(), made[0]), live.end());

    // A new drag replaces it, an open drops the new one, and an unload the
    // one after.
    ASSERT_TRUE(replacement().beginDragCandidate(other));
    EXPECT_EQ(made[0]->shutdowns, 1);
    // An ordinary open cancels the candidate and makes a third engine for itself, even though
    // neither file was dropped.
    open(b);
    EXPECT_EQ(made[1]->shutdowns, 1);
    EXPECT_FALSE(replacement().hasDragCandidate());
    EXPECT_EQ(replacement().dragCandidatePlayback(), nullptr);
    controller->prepareForTermination();
    EXPECT_EQ(made[2]->shutdowns, 1) << "the open's own playback";
}

TEST_F(DragPreloading, OnlyAFileThatResolvesAndIsNotPlayingNowGetsACandidateOutsideATransition)
{
    // The file in the window is refused while it plays but gets a candidate when it is paused, so
    // the playing state is part of the check and not just the path.
    const struct {
        const char* name;
        std::filesystem::path file;
        bool paused;
        bool duringTransition;
        bool withFactory;
        bool candidate;
    } cases[] = {
        { "another file", other, false, false, true, true },
        { "the file playing now", playing, false, false, true, false },
        { "the same file paused", playing, true, false, true, true },
        { "a file that is not there", folder / "missing.mp4", false, false, true, false },
        { "during a transition", other, false, true, true, false },
        { "without a playback factory", other, false, false, false, false },
    };
    for (const auto& each : cases) {
        makePlaying(each.paused, each.withFactory);
        if (each.duringTransition)
            open(b);
        // An open in flight has already made an engine, so the difference is counted and not the
        // total.
        const std::size_t before = made.size();
        EXPECT_EQ(replacement().beginDragCandidate(each.file), each.candidate) << each.name;
        EXPECT_EQ(replacement().hasDragCandidate(), each.candidate) << each.name;
        EXPECT_EQ(made.size() - before, each.candidate ? 1u : 0u) << each.name << ": playbacks made";
        // A refused drag is silent, the missing file included: an alert is for something the user
        // asked to open.
        EXPECT_EQ(alerts(), 0) << each.name;
    }
}

// Dropped and recognised come in either order; the open goes on from
// wherever the candidate has got to, and a picture it prepared before the
// drop needs no second report.
TEST_F(DragPreloading, ADroppedCandidateOpensThroughTheCommitOnceItIsRecognised)
{
    // The rows put the drop before the kind is known, after it, and after the picture as well. The
    // last is sound, which commits with no picture at all.
    const struct {
        const char* name;
        bool recognizedFirst;
        bool pictureFirst;
        MediaKind kind;
    } cases[] = {
        { "dropped before it is recognised", false, false, MediaKind::video },
        { "dropped once recognised", true, false, MediaKind::video },
        { "dropped with its picture ready", true, true, MediaKind::video },
        { "a sound file", true, false, MediaKind::audio },
    };
    for (const auto& each : cases) {
        makePlaying();
        test::TraceCapture trace;
        ASSERT_TRUE(replacement().beginDragCandidate(dragged));
        Engine& candidate = *made[0];
        if (each.recognizedFirst)
            candidate.publish(loaded(dragged, each.kind));
        if (each.pictureFirst)
            candidate.publishFirstPicture();
        // From here on the calls are those made by the drop and after it, so the counts below
        // leave out the preloading.
        candidate.clearCalls();
        EXPECT_TRUE(replacement().acceptDrop(dragged)) << each.name;
        // Either side may hold for a recognised file: a video is now pending, while sound has
        // nothing left to wait for and has already become the current playback inside acceptDrop.
        EXPECT_EQ(replacement().hasPendingMedia() || controller->playback() == made[0], each.recognizedFirst)
            << each.name << ": promoted only once recognised";
        if (!each.recognizedFirst)
            candidate.publish(loaded(dragged, each.kind));
        EXPECT_FALSE(replacement().hasDragCandidate()) << each.name;
        if (each.kind == MediaKind::video) {
            EXPECT_EQ(controller->playback(), outgoing) << each.name << ": the outgoing media stays until the picture";
            if (!each.pictureFirst)
                candidate.publishFirstPicture();
            // One switch in each order of events: a picture reported before the drop is
            // remembered, and one reported after it starts no second switch.
            EXPECT_EQ(candidate.count("prepareSubtitleMarginOffset(0)"), 1) << each.name;
            candidate.publishFirstFrame();
        }
        EXPECT_EQ(controller->playback(), made[0]) << each.name;
        EXPECT_FALSE(replacement().isTransitioning()) << each.name;
        // The drop ends the preloading and tells the load already under way to play, so the file
        // goes on from the same engine and is not loaded again.
        EXPECT_EQ(candidate.count("setBackgroundPreloading(false)"), 1) << each.name;
        EXPECT_EQ(candidate.count("setPendingLoadPaused(false)"), 1) << each.name;
        EXPECT_EQ(candidate.count("completePendingLoad()"), 1) << each.name;
        EXPECT_EQ(candidate.userFacingPlaybackState(), UserFacingPlaybackState::playing) << each.name;
        // The window's track selection is restored at this point and not while hovering, when it
        // still belongs to the media that is playing.
        EXPECT_TRUE(logged("trackSelection.restorePendingSelection")) << each.name << ": its selection, now";
        EXPECT_EQ(journal().undoActionName(), "Open Media") << each.name;
        EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { dragged }) << each.name;
        EXPECT_TRUE(trace.stop({ "media.windowRevealed" }).empty()) << each.name << ": a drop brings no window forward";
        runLaterTurns();
        EXPECT_EQ(outgoing->shutdowns, 1) << each.name;
        EXPECT_EQ(alerts(), 0) << each.name;
    }
}

TEST_F(DragPreloading, ADropOfAnotherFileIsRefusedAndTheCandidateStays)
{
    makePlaying();
    EXPECT_FALSE(replacement().acceptDrop(dragged)) << "no candidate";
    ASSERT_TRUE(replacement().beginDragCandidate(dragged));
    made[0]->publish(loaded(dragged));
    // Refusing a file that is not the candidate's changes nothing: the candidate keeps its engine
    // and its accepted drag, so the right file can still be dropped.
    EXPECT_FALSE(replacement().acceptDrop(other));
    EXPECT_TRUE(replacement().hasDragCandidate());
    EXPECT_EQ(made[0]->shutdowns, 0);
    EXPECT_FALSE(replacement().isTransitioning());
    EXPECT_EQ(acceptance(), FileDragAcceptance::accepted);
    // The match goes by the file and not by the spelling of its path.
    EXPECT_TRUE(replacement().acceptDrop(folder / "." / "dragged.mp4")) << "the same file, written otherwise";
    // The candidate was already recognised, so accepting the drop starts the transition at once.
    EXPECT_TRUE(replacement().isTransitioning());
}

// Dropped before it is known, a candidate that another open or an unload
// replaces takes the subtitle files dropped with it along: none waits for
// whatever opens next.
TEST_F(DragPreloading, TheSubtitlesDroppedWithACandidateGoWithItWhenItIsCancelled)
{
    makePlaying();
    ASSERT_TRUE(replacement().beginDragCandidate(dragged));
    controller->trackSelection().setPendingDropSubtitleURLs({ folder / "dragged.srt" });
    // The drop is taken although the kind is unknown. The candidate stays a candidate, and its
    // subtitle files wait along with it.
    ASSERT_TRUE(replacement().acceptDrop(dragged));
    ASSERT_TRUE(replacement().hasDragCandidate()) << "not recognised yet";
    replacement().cancelDragCandidate();
    EXPECT_EQ(made[0]->shutdowns, 1);
    EXPECT_TRUE(controller->trackSelection().takePendingDropSubtitleURLs().empty());
}

// Hovered, a file that cannot be played only turns the drag down; dropped,
// it was asked for, and the user is told why it did not open.
TEST_F(DragPreloading, ACandidateThatFailsToLoadTurnsTheDragDownAndLeavesThePlayingMediaAlone)
{
    // The alert depends on the drop alone: a hovered file fails quietly, whether at once or later,
    // and a dropped one is explained once.
    const struct {
        const char* name;
        bool atOnce;
        bool dropped;
        int alerts;
    } cases[] = {
        { "hovered", false, false, 0 },
        { "failing within its load", true, false, 0 },
        { "dropped before it was recognised", false, true, 1 },
    };
    for (const auto& each : cases) {
        makePlaying();
        makesFailingEngines = each.atOnce;
        // When the engine fails inside its own load, the candidate is gone before this call
        // returns, so the answer is already no.
        EXPECT_EQ(replacement().beginDragCandidate(dragged), !each.atOnce) << each.name;
        makesFailingEngines = false;
        ASSERT_EQ(made.size(), 1u);
        // Only a drop brings subtitle files, so the check further down has something to find
        // missing in this row alone.
        if (each.dropped) {
            controller->trackSelection().setPendingDropSubtitleURLs({ folder / "dragged.srt" });
            EXPECT_TRUE(replacement().acceptDrop(dragged)) << each.name;
        }
        if (!each.atOnce)
            made[0]->fail("unrecognized file format");
        EXPECT_EQ(acceptance(), FileDragAcceptance::rejected) << each.name;
        EXPECT_FALSE(replacement().hasDragCandidate()) << each.name;
        EXPECT_EQ(alerts(), each.alerts) << each.name << ::testing::PrintToString(recording.log);
        if (each.alerts) {
            EXPECT_TRUE(logged("openError dragged.mp4: unrecognized file format")) << each.name;
        }
        EXPECT_TRUE(controller->trackSelection().takePendingDropSubtitleURLs().empty()) << each.name;
        EXPECT_EQ(controller->playback(), outgoing) << each.name;
        EXPECT_EQ(outgoing->userFacingPlaybackState(), UserFacingPlaybackState::playing) << each.name;
        EXPECT_FALSE(replacement().isTransitioning()) << each.name;
        // The failure is reported from the engine's own code, which is still running at that
        // moment, so the shutdown is put off to the next turn, where the count goes from 0 to 1.
        EXPECT_EQ(made[0]->shutdowns, 0) << each.name << ": not from within its own report";
        runLaterTurns();
        EXPECT_EQ(made[0]->shutdowns, 1) << each.name;
    }
}

} // namespace
} // namespace orvan
