/*
 * Checks the bookkeeping that ties a requested file to the engine's answers, first as a plain
 * value fed by hand and then on libmpv. A load runs from begin through sentFile, startedFile,
 * acceptedFileLoaded and configuredVideo to a newer observedRender, after which
 * takePreparedVideoURL yields its URL; failedPendingURL is the other way out. The answer to
 * "loadfile" and the start event may come in either order, so the playlist entry id pairs them. On
 * the engine, callbacks pass events and frames to the shared coordinator and fill two result lists
 * while the test waits.
 */
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"

#include "DecoderTestSupport.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <mpv/render.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace orvan {
namespace {

using URL = MPVMediaLoadCoordinator::URL;

// Both files lie in the same folder, so only the file name tells them apart. The tests on the
// plain value never open them.
const URL clip { "/media/a/clip.mp4" };
const URL other { "/media/a/other.mp4" };

// A load whose file has loaded and whose video is configured, with the
// render serial at 40 when it began.
MPVMediaLoadCoordinator configuredLoad(bool paused = false)
{
    MPVMediaLoadCoordinator coordinator;
    // begin takes the file, the requested pause, the latest render serial and whether this is a
    // decoder recovery. The number it returns lets sentFile match entry 1 to this load.
    coordinator.sentFile(coordinator.begin(clip, paused, 40, false), 1);
    coordinator.startedFile(1);
    EXPECT_TRUE(coordinator.acceptedFileLoaded(clip));
    EXPECT_TRUE(coordinator.configuredVideo(clip));
    return coordinator;
}

// --- The value on its own -----------------------------------------------

TEST(MPVMediaLoadCoordinator, EngineEventsCountOnlyForTheRequestedFile)
{
    MPVMediaLoadCoordinator coordinator;
    // No entry id is ever given here: file-loaded and video configuration are matched by path
    // alone.
    coordinator.begin(clip, false, 0, false);
    EXPECT_FALSE(coordinator.acceptedFileLoaded(other));
    EXPECT_FALSE(coordinator.configuredVideo(other));
    // Paths are compared in normal form: dropping "." and "b/.." leaves /media/a/clip.mp4.
    EXPECT_TRUE(coordinator.acceptedFileLoaded("/media/./b/../a/clip.mp4"));
    EXPECT_FALSE(coordinator.acceptedFileLoaded(clip)) << "a second file-loaded for the same load";
    EXPECT_TRUE(coordinator.fileIsLoaded());
    // The refused configuration for the other file must not have left the flag set.
    EXPECT_FALSE(coordinator.videoIsConfigured());

    coordinator.begin(other, false, 0, false); // replaces the load
    EXPECT_FALSE(coordinator.fileIsLoaded());
    EXPECT_EQ(coordinator.pendingURL(), other);

    // After an unload nothing is pending, so even the file requested last no longer matches.
    coordinator.unload();
    EXPECT_FALSE(coordinator.pendingURL());
    EXPECT_FALSE(coordinator.acceptedFileLoaded(other));
    EXPECT_FALSE(coordinator.configuredVideo(other));
}

TEST(MPVMediaLoadCoordinator, LoadsPairWithTheEntriesTheirLoadfileWasAnsweredWith)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> starts;
        bool startsBeforeAnswers;
        // The entry whose error end-of-file fails the pending load (the
        // second begun, `other`); the first load's entry never does.
        std::optional<std::int64_t> pendingEntry;
    };
    // Pairing by order of arrival would break on the second row, where the only start belongs to
    // the second load, and on the last, where entry 9 belongs to neither load.
    const Case cases[] = {
        { "both start, in order", { 11, 12 }, false, 12 },
        { "the engine replaced the first before it started", { 12 }, false, 12 },
        { "start-files before the answers", { 11, 12 }, true, 12 },
        { "a start of an entry nobody loaded", { 9, 12 }, false, 12 },
    };
    for (const auto& c : cases) {
        MPVMediaLoadCoordinator coordinator;
        // Both loads begin before any answer, so the first is already replaced when its entry id
        // comes in. Its number must still be accepted, or entry 11 could be taken for the second
        // load.
        const auto first = coordinator.begin(clip, false, 0, false);
        const auto second = coordinator.begin(other, false, 0, false);
        const auto answer = [&] {
            EXPECT_FALSE(coordinator.sentFile(first, 11)) << c.name;
            EXPECT_FALSE(coordinator.sentFile(second, 12)) << c.name;
        };
        if (!c.startsBeforeAnswers)
            answer();
        for (auto id : c.starts)
            coordinator.startedFile(id);
        if (c.startsBeforeAnswers)
            answer();
        for (auto id : c.starts) {
            // This is an error before the file loaded, which fails a pending load. Entry 11 yields
            // nothing, since its load was replaced, and entry 12 yields the second file.
            const auto failed = coordinator.failedPendingURL(id, true, false, false);
            EXPECT_EQ(failed, id == c.pendingEntry ? std::optional<URL>(other) : std::nullopt) << c.name << ", entry " << id;
        }
        EXPECT_FALSE(coordinator.pendingURL()) << c.name;
    }
}

TEST(MPVMediaLoadCoordinator, ALateStartOfAnUnloadedFileLeavesTheNextLoadItsOwnEntry)
{
    // Begin A, unload, begin B; A's start-file and its stop arrive only then.
    MPVMediaLoadCoordinator coordinator;
    EXPECT_FALSE(coordinator.sentFile(coordinator.begin(clip, false, 0, false), 1));
    coordinator.unload();
    EXPECT_FALSE(coordinator.sentFile(coordinator.begin(other, false, 0, false), 2));
    coordinator.startedFile(1);
    // Neither an error nor an end of stream means a stop. It uses up entry 1 and leaves B pending.
    EXPECT_FALSE(coordinator.failedPendingURL(1, false, false, true));
    coordinator.startedFile(2);
    EXPECT_EQ(coordinator.failedPendingURL(2, true, false, true), other);
    EXPECT_FALSE(coordinator.pendingURL());
}

TEST(MPVMediaLoadCoordinator, AnEntryThatEndedBeforeItsLoadfileAnswerFailsItsLoadWhenTheAnswerComes)
{
    MPVMediaLoadCoordinator coordinator;
    const auto load = coordinator.begin(clip, false, 0, false);
    coordinator.startedFile(4);
    // Entry 4 has started and ended, but no load is known to own it, so the failure has to be
    // remembered instead of reported.
    EXPECT_FALSE(coordinator.failedPendingURL(4, true, false, true));
    EXPECT_EQ(coordinator.pendingURL(), clip) << "whose entry it was is not known yet";
    // The answer names entry 4 as this load's, so the remembered failure comes out here. Callers
    // must therefore check the result of sentFile as well as that of failedPendingURL.
    EXPECT_EQ(coordinator.sentFile(load, 4), clip);
    EXPECT_FALSE(coordinator.pendingURL());

    // A "loadfile" the engine refused leaves nothing to pair.
    const auto refused = coordinator.begin(clip, false, 0, false);
    // Without an entry id the refused load must not wait for one, or entry 5 below could be paired
    // with it instead of with the next load.
    EXPECT_FALSE(coordinator.sentFile(refused, std::nullopt));
    EXPECT_FALSE(coordinator.sentFile(coordinator.begin(other, false, 0, false), 5));
    coordinator.startedFile(5);
    EXPECT_EQ(coordinator.failedPendingURL(5, true, false, true), other);
}

TEST(MPVMediaLoadCoordinator, EndOfFileFailsThePendingLoadOnlyWhileItsPictureCanStillFail)
{
    struct Case {
        const char* name;
        bool fileLoaded;
        bool isError;
        bool isEOF;
        bool awaitingInitialPresentation;
        bool fails;
    };
    // An error fails the load until the file has loaded, and after that only while the first
    // picture is awaited. An end of stream after loading fails it only while that picture is
    // awaited. A stop fails nothing, whatever the other flags say.
    const Case cases[] = {
        { "error before the file loaded", false, true, false, false, true },
        { "error after the file loaded", true, true, false, false, false },
        { "error while the first picture is awaited", true, true, false, true, true },
        { "end of stream before the first picture", true, false, true, true, true },
        { "end of stream after the first picture", true, false, true, false, false },
        { "stop, even before the file loaded", false, false, false, true, false },
    };
    for (const auto& c : cases) {
        MPVMediaLoadCoordinator coordinator;
        coordinator.sentFile(coordinator.begin(clip, false, 0, false), 1);
        coordinator.startedFile(1);
        if (c.fileLoaded)
            coordinator.acceptedFileLoaded(clip);
        const auto failed = coordinator.failedPendingURL(1, c.isError, c.isEOF, c.awaitingInitialPresentation);
        EXPECT_EQ(failed, c.fails ? std::optional<URL>(clip) : std::nullopt) << c.name;
        // An end that is no failure keeps the URL pending, even though its entry is used up.
        EXPECT_EQ(coordinator.pendingURL().has_value(), !c.fails) << c.name;
        // The entry is gone either way: the same end never fails twice.
        EXPECT_FALSE(coordinator.failedPendingURL(1, true, false, true)) << c.name;
    }
}

TEST(MPVMediaLoadCoordinator, AnEndForAnEarlierLoadOfAnotherFileNeverFailsThePendingOne)
{
    MPVMediaLoadCoordinator coordinator;
    coordinator.sentFile(coordinator.begin(clip, false, 0, false), 1);
    coordinator.startedFile(1);
    coordinator.begin(other, false, 0, false);
    // The flags alone would count as a failure; what prevents it is that entry 1 belongs to the
    // replaced load.
    EXPECT_FALSE(coordinator.failedPendingURL(1, true, false, true));
    EXPECT_EQ(coordinator.pendingURL(), other);
}

TEST(MPVMediaLoadCoordinator, ThePreparedFrameIsReportedOnceForAFrameRenderedAfterTheLoadBegan)
{
    auto coordinator = configuredLoad();
    // The load began at serial 40, so a frame numbered 40 is older than the load. The serial must
    // be strictly greater, which makes 41 the first that counts.
    coordinator.observedRender(40);
    EXPECT_FALSE(coordinator.takePreparedVideoURL(clip, true, true)) << "no frame since the load began";

    coordinator.observedRender(41);
    // If 39 were stored it would fall below the starting 40, and the successful report further
    // down would be refused.
    coordinator.observedRender(39); // never lowers the latest serial
    struct Case {
        const char* name;
        std::optional<URL> currentURL;
        bool mediaIsVideo;
        bool hasVideoSize;
    };
    // Each row breaks one condition. A refused attempt must not use up the report, which is still
    // due after all four.
    for (const Case& c : { Case { "not video", clip, false, true }, Case { "no size", clip, true, false },
             Case { "no current file", std::nullopt, true, true }, Case { "another file", other, true, true } })
        EXPECT_FALSE(coordinator.takePreparedVideoURL(c.currentURL, c.mediaIsVideo, c.hasVideoSize)) << c.name;

    // The caller gets the spelling given to begin, not the dotted one the engine reported, so it
    // can compare the result with its own request.
    EXPECT_EQ(coordinator.takePreparedVideoURL(URL("/media/a/./clip.mp4"), true, true), clip) << "the stored URL";
    EXPECT_FALSE(coordinator.takePreparedVideoURL(clip, true, true));
    EXPECT_FALSE(coordinator.awaitsPreparedVideo());

    // A new video configuration owes a new report, without a new render.
    EXPECT_TRUE(coordinator.configuredVideo(clip));
    // Serial 41 is still above the starting 40, so the frame already seen satisfies the second
    // report.
    EXPECT_TRUE(coordinator.awaitsPreparedVideo());
    EXPECT_EQ(coordinator.takePreparedVideoURL(clip, true, true), clip);
}

TEST(MPVMediaLoadCoordinator, NoPreparedFrameBeforeTheFileLoadsOrTheVideoIsConfigured)
{
    MPVMediaLoadCoordinator coordinator;
    coordinator.begin(clip, false, 0, false);
    coordinator.observedRender(5);
    // The configuration may arrive before file-loaded and is accepted, but the report still waits
    // for the file.
    EXPECT_TRUE(coordinator.configuredVideo(clip));
    EXPECT_FALSE(coordinator.takePreparedVideoURL(clip, true, true)) << "file not loaded";

    // Beginning again, even with the same file, clears the configuration accepted above. Serial 6
    // is newer than 5, so only the missing configuration holds the report back.
    coordinator.begin(clip, false, 5, false);
    coordinator.acceptedFileLoaded(clip);
    coordinator.observedRender(6);
    EXPECT_FALSE(coordinator.takePreparedVideoURL(clip, true, true)) << "video not configured";
}

TEST(MPVMediaLoadCoordinator, DecoderRecoveryReloadsThenAcquiresThenEnds)
{
    MPVMediaLoadCoordinator coordinator;
    // The last argument makes this load a decoder recovery. It passes from reloading to acquiring
    // to finished, and each step answers true once, in that order.
    coordinator.begin(clip, true, 0, true);
    EXPECT_TRUE(coordinator.isRecoveringDecoder());
    EXPECT_TRUE(coordinator.decoderRecoveryIsReloading());
    // Acquisition cannot complete while the file is still reloading, and the refused call leaves
    // the phase unchanged.
    EXPECT_FALSE(coordinator.completeDecoderRecoveryAcquisition());
    EXPECT_FALSE(coordinator.finishDecoderRecoveryLoad()) << "file not loaded yet";

    coordinator.acceptedFileLoaded(clip);
    // Only the first call after the file has loaded moves the recovery on, so a caller can use the
    // result to run its follow-up work once.
    EXPECT_TRUE(coordinator.finishDecoderRecoveryLoad());
    EXPECT_FALSE(coordinator.finishDecoderRecoveryLoad());
    EXPECT_TRUE(coordinator.decoderRecoveryIsAcquiring());
    EXPECT_TRUE(coordinator.isRecoveringDecoder());

    EXPECT_TRUE(coordinator.completeDecoderRecoveryAcquisition());
    EXPECT_FALSE(coordinator.isRecoveringDecoder());
    EXPECT_FALSE(coordinator.completeDecoderRecoveryAcquisition());

    MPVMediaLoadCoordinator ordinary;
    // The same steps without the recovery flag must never enter a recovery phase.
    ordinary.begin(clip, true, 0, false);
    ordinary.acceptedFileLoaded(clip);
    EXPECT_FALSE(ordinary.finishDecoderRecoveryLoad());
    EXPECT_FALSE(ordinary.isRecoveringDecoder());
}

TEST(MPVMediaLoadCoordinator, APausedLoadOwesOnePositioningSeek)
{
    auto paused = configuredLoad(true);
    EXPECT_TRUE(paused.requestedPaused());
    // The seek is owed, then in flight, then done. Only the call that starts it returns true.
    EXPECT_TRUE(paused.beginPausedSeek());
    EXPECT_TRUE(paused.awaitingPausedSeek());
    EXPECT_FALSE(paused.beginPausedSeek());
    paused.completePausedSeek();
    EXPECT_FALSE(paused.awaitingPausedSeek());
    // Completing the seek does not make it due again; a load gets one at most.
    EXPECT_FALSE(paused.beginPausedSeek());

    auto playing = configuredLoad(false);
    EXPECT_FALSE(playing.beginPausedSeek());
    // A pause requested after the load began counts too, since the request is read when the seek
    // is about to start.
    playing.setRequestedPaused(true);
    EXPECT_TRUE(playing.beginPausedSeek());

    MPVMediaLoadCoordinator none;
    // With no load begun there is nothing to attach the pause to, so it is dropped and not kept
    // for a later load.
    none.setRequestedPaused(true);
    EXPECT_FALSE(none.requestedPaused());
    EXPECT_FALSE(none.beginPausedSeek());
}

// --- Following loads on the real engine ---------------------------------

// The engine's software renderer on the main thread, standing in for the
// video view: each frame it renders gets the next publication serial.
class SoftwareRenderer final {
public:
    explicit SoftwareRenderer(mpv_handle* handle)
    {
        // libmpv reads the list up to the entry of type INVALID, so that entry must come last. The
        // casts are needed because the data field is a pointer to non-const.
        mpv_render_param parameters[] = { { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW) },
            { MPV_RENDER_PARAM_INVALID, nullptr } };
        // A failure leaves a null context for isReady to report, and the destructor then has
        // nothing to free.
        if (mpv_render_context_create(&context_, handle, parameters) < 0)
            context_ = nullptr;
        else
            mpv_render_context_set_update_callback(context_, &SoftwareRenderer::updated, callbackContext_.get());
    }

    ~SoftwareRenderer()
    {
        if (!context_)
            return;
        // The callback is cleared before the context goes, so libmpv stops using callbackContext_,
        // which is destroyed with this object.
        mpv_render_context_set_update_callback(context_, nullptr, nullptr);
        // The render context must be freed while the mpv handle still exists.
        mpv_render_context_free(context_);
    }

    bool isReady() const { return context_ != nullptr; }
    std::function<void(std::uint64_t serial)> onFrame;

private:
    // On libmpv's render thread: only signals demand, which the main
    // thread serves while the renderer still exists.
    static void updated(void* context)
    {
        // Only the weak pointer is copied on libmpv's thread; the renderer itself is not touched
        // there. libmpv also forbids calling its API from inside this callback, so the rendering
        // has to be posted.
        MainThread::post([renderer = *static_cast<std::weak_ptr<SoftwareRenderer*>*>(context)] {
            // A task may still be queued after the renderer is destroyed. The lock then fails and
            // the task does nothing.
            if (const auto self = renderer.lock())
                (*self)->render();
        });
    }

    void render()
    {
        // The callback only says that something changed. Without the FRAME flag there is no new
        // frame to draw, and no serial is used up.
        if (!(mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME))
            return;
        int size[2] = { 64, 48 };
        // One row is 64 pixels of 4 bytes, 256 bytes; 48 rows need 12288 bytes, the size of the
        // array below.
        std::size_t stride = 64 * 4;
        // The picture is thrown away, since only the fact that a frame was rendered matters.
        std::array<unsigned char, 64 * 48 * 4> pixels {};
        mpv_render_param parameters[] = { { MPV_RENDER_PARAM_SW_SIZE, size },
            { MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0") }, { MPV_RENDER_PARAM_SW_STRIDE, &stride },
            { MPV_RENDER_PARAM_SW_POINTER, pixels.data() }, { MPV_RENDER_PARAM_INVALID, nullptr } };
        // The serial rises only after a successful render with a listener set. The first frame
        // gets 1, which is newer than a load begun at 0.
        if (mpv_render_context_render(context_, parameters) >= 0 && onFrame)
            onFrame(++serial_);
    }

    mpv_render_context* context_ = nullptr;
    // This owns a pointer back to the renderer, not the renderer itself. Its use is to expire with
    // the object, which makes the weak copies fail to lock.
    std::shared_ptr<SoftwareRenderer*> self_ = std::make_shared<SoftwareRenderer*>(this);
    // Built from self_, so it must be declared after it. It lives on the heap because libmpv keeps
    // its address as the callback's context.
    const std::unique_ptr<std::weak_ptr<SoftwareRenderer*>> callbackContext_
        = std::make_unique<std::weak_ptr<SoftwareRenderer*>>(self_);
    std::uint64_t serial_ = 0;
};

// Drives the coordinator from the engine's events and renders the way the
// engine controller does.
class MediaLoadOnEngine : public ::testing::Test {
protected:
    // An error of 0 marks a failure that came out of sentFile, where no engine code is at hand.
    struct Failure {
        URL url;
        int error = 0;
        bool operator==(const Failure&) const = default;
    };

    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        renderer = std::make_unique<SoftwareRenderer>(engine.handle());
        ASSERT_TRUE(renderer->isReady());
        // The serial has to reach the coordinator before the report is tried, or the new frame
        // would not count for it.
        renderer->onFrame = [this](std::uint64_t serial) {
            renderSerial = serial;
            mediaLoad.observedRender(serial);
            reportPreparedFrame();
        };
        // The handler is attached before the wakeup callback is set, so the first wakeup already
        // finds somewhere to deliver its events.
        bridge.attach(engine.handle(), [this](const std::vector<MPVEventSnapshot>& batch) {
            for (const auto& event : batch)
                handle(event);
        });
        engine.api().setWakeupCallback(engine.handle(), &MPVEventWakeupBridge::mpvWakeup, &bridge);
    }

    void TearDown() override
    {
        // Teardown runs against the order of setup: stop new wakeups, wait for the bridge to let
        // go, then free the render context while the engine still lives. It also runs after a
        // failed SetUp, hence the check of the handle.
        if (engine.handle())
            engine.api().setWakeupCallback(engine.handle(), nullptr, nullptr);
        bridge.detachAndWait();
        renderer.reset();
    }

    // `sent` is what "loadfile" names, by default the file itself.
    void load(const URL& file, std::optional<URL> sent = std::nullopt)
    {
        // The load begins before the command is sent, so no event can arrive ahead of it. Passing
        // the current serial means only frames rendered from now on count.
        const auto number = mediaLoad.begin(file, true, renderSerial, false);
        awaitingPicture = true;
        const auto command = engine.dialect().command({ "loadfile", sent.value_or(file).string(), "replace", "-1" });
        MPVNode reply(engine.api());
        // A failed assertion leaves only this function; the calling test goes on to its own wait.
        ASSERT_GE(engine.api().commandReturning(engine.handle(), command, reply.fill()), 0);
        const mpv_node* entry = MPVNode::member(reply.get(), "playlist_entry_id");
        ASSERT_TRUE(entry && entry->format == MPV_FORMAT_INT64) << "libmpv answers loadfile with the entry id";
        // The entry may already have ended by the time its id is known, and the failure then comes
        // out here and not in handle.
        if (auto failed = mediaLoad.sentFile(number, entry->u.int64))
            failures.push_back({ *failed, 0 });
    }

    std::optional<URL> enginePath()
    {
        // The path is read when the event is handled and is not part of the event. If there is
        // none, the callers skip the event.
        const auto path = engine.api().getPropertyString(engine.handle(), "path");
        return path ? std::optional<URL>(URL(*path)) : std::nullopt;
    }

    void handle(const MPVEventSnapshot& event)
    {
        // Start and end events carry an entry id and are paired by it. The other two are matched
        // by the path the engine reports.
        if (const auto* start = event.as<MPVEventSnapshot::StartFile>()) {
            mediaLoad.startedFile(start->playlistEntryID);
        } else if (const auto* end = event.as<MPVEventSnapshot::EndFile>()) {
            if (auto failed = mediaLoad.failedPendingURL(end->playlistEntryID, end->isError, end->isEOF, awaitingPicture))
                failures.push_back({ *failed, end->error });
        } else if (event.is<MPVEventSnapshot::FileLoaded>()) {
            if (const auto path = enginePath())
                mediaLoad.acceptedFileLoaded(*path);
        } else if (event.is<MPVEventSnapshot::VideoReconfigured>()) {
            // The report is tried at once, because a frame seen earlier may already satisfy it and
            // no further render is certain to come.
            if (const auto path = enginePath(); path && mediaLoad.configuredVideo(*path))
                reportPreparedFrame();
        }
    }

    void reportPreparedFrame()
    {
        // This runs for each rendered frame, so the engine's properties are read only while a
        // report is still owed.
        if (!mediaLoad.fileIsLoaded() || !mediaLoad.awaitsPreparedVideo())
            return;
        std::int64_t width = 0;
        // A property that cannot be read counts as no size, which leaves the report owed for a
        // later frame or configuration.
        const bool hasVideoSize = engine.api().getPropertyInt64(engine.handle(), "width", &width) >= 0 && width > 0;
        const bool isVideo = engine.api().getPropertyString(engine.handle(), "video-codec").has_value();
        if (auto url = mediaLoad.takePreparedVideoURL(enginePath(), isVideo, hasVideoSize)) {
            preparedURLs.push_back(*url);
            // Once the picture is reported, an end of the stream is ordinary playback and no
            // longer a failed load.
            awaitingPicture = false;
        }
    }

    bool settled()
    {
        // Either outcome ends the wait, so each test must still check which one it got.
        return test::runMainUntil([this] { return !preparedURLs.empty() || !failures.empty(); });
    }

    // The engine is declared first because the bridge is built from its API, and members are
    // destroyed in reverse, so it also goes last. The "libmpv" output is what lets a render
    // context receive the frames.
    test::TestEngine engine { { { "vo", "libmpv" } } };
    MPVEventWakeupBridge bridge { engine.api() };
    std::unique_ptr<SoftwareRenderer> renderer;
    MPVMediaLoadCoordinator mediaLoad;
    std::uint64_t renderSerial = 0;
    bool awaitingPicture = false;
    std::vector<URL> preparedURLs;
    std::vector<Failure> failures;
};

TEST_F(MediaLoadOnEngine, FollowsALoadFromItsCommandToItsFirstReportedFrame)
{
    const URL file = test::TestMedia::counterSmall();
    // The engine reports the path as sent, with its dot component.
    load(file, test::TestMedia::directory() / "." / file.filename());
    ASSERT_TRUE(settled());
    // Having settled without a failure means at least one URL was reported, so the comparison
    // below cannot pass on an empty list.
    EXPECT_TRUE(failures.empty());
    // A later video reconfiguration may report the frame again.
    EXPECT_EQ(preparedURLs, std::vector<URL>(preparedURLs.size(), file));
    EXPECT_GT(renderSerial, 0u);
    EXPECT_TRUE(mediaLoad.fileIsLoaded());
    EXPECT_TRUE(mediaLoad.videoIsConfigured());
    EXPECT_EQ(mediaLoad.pendingURL(), file);
}

TEST_F(MediaLoadOnEngine, AFileTheEngineCannotOpenFailsItsLoad)
{
    load(test::TestMedia::junk());
    ASSERT_TRUE(settled());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].url, test::TestMedia::junk());
    // libmpv's error codes are negative. A 0 would mean the failure came from sentFile and not
    // from the end event.
    EXPECT_LT(failures[0].error, 0);
    EXPECT_TRUE(preparedURLs.empty());
    EXPECT_FALSE(mediaLoad.pendingURL());
}

TEST_F(MediaLoadOnEngine, ALoadReplacedBeforeItStartedHidesNeitherTheNextFailureNorLaterFrames)
{
    // The engine never starts the first file: only the second one's
    // entry comes back.
    load(test::TestMedia::counterSmall());
    // Sent straight after the first, without waiting for events in between, so the first load is
    // replaced before it gets going.
    load(test::TestMedia::junk());
    ASSERT_TRUE(settled());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].url, test::TestMedia::junk());

    load(test::TestMedia::counterSmall());
    // settled() would return at once here, because the earlier failure is still in the list, so
    // the wait is for a prepared frame alone.
    ASSERT_TRUE(test::runMainUntil([this] { return !preparedURLs.empty(); }));
    EXPECT_EQ(preparedURLs, std::vector<URL>(preparedURLs.size(), test::TestMedia::counterSmall()));
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(MediaLoadOnEngine, AnUnloadedFilesLateEventsHideNotTheNextLoadsFailure)
{
    // The first file's start-file and stop reach the coordinator only after
    // it was unloaded and the next load began.
    load(test::TestMedia::counterSmall());
    // This clears only the coordinator; the engine learns of it from the "stop" that follows.
    // Nothing waits before the next load, which is what makes the first file's events late.
    mediaLoad.unload();
    ASSERT_GE(engine.api().command(engine.handle(), { "stop" }), 0);
    load(test::TestMedia::junk());
    ASSERT_TRUE(settled());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].url, test::TestMedia::junk());
    // The unloaded file must not be reported as prepared either.
    EXPECT_TRUE(preparedURLs.empty());
}

} // namespace
} // namespace orvan
