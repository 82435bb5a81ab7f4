/*
 * Checks what opens and closes a trace session and what its file then holds. A switch, automated
 * scenarios and a launch path can each ask for a session; they share a single one, and the tests
 * follow it through isEnabled(), the files on disk and the reveals. The remaining tests open a
 * session with start(), record into it, stop it and read the file back. Three of them first call a
 * recording method while the trace is closed, which must leave no mark on the later session.
 */
#include "TraceTestSupport.hpp"

#include "Playback/Model/PlaybackState.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;

class PlaybackTraceSessionControl : public TraceTest {
protected:
    std::filesystem::path launchPath() const { return folder() / "launch.jsonl"; }

    // The launch session writes to launchPath() and the others write under logs(), so both places
    // are counted.
    std::size_t sessionFiles() const
    {
        std::size_t count = std::filesystem::exists(launchPath()) ? 1 : 0;
        // Iterating over a missing directory throws, and a case that opens only the launch session
        // may leave none. The empty braces are the end iterator.
        if (std::filesystem::exists(logs()))
            count += static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(logs()), {}));
        return count;
    }

    // Closes whatever is open without a reveal, as termination does, and
    // lets the posted reveals run.
    std::size_t revealsAfterTermination()
    {
        trace->stop(false);
        // The trace is gone before the events run, so a posted reveal cannot depend on it being
        // alive. A caller must create a new trace before using the fixture again.
        trace.reset();
        QCoreApplication::processEvents();
        return reveal->revealed.size();
    }
};

enum class Request { enable,
    disable,
    beginScenario,
    endScenario,
    launch };

struct SessionStep {
    Request request;
    // Expected isEnabled() right after this request, not at the end of the case.
    bool openAfter;
};

TEST_F(PlaybackTraceSessionControl, RequestsShareOneSessionAndTheLastInterestedOneClosesIt)
{
    struct Case {
        const char* name;
        std::vector<SessionStep> steps;
        // Both totals are taken after termination and cover the whole case, so a session that
        // closes and is followed by another counts twice.
        std::size_t sessionFiles;
        std::size_t reveals;
    };
    using enum Request;
    // In the unmatched-end case the launch opens the first file and the end closes and reveals it.
    // The scenario count stays at 0 instead of dropping to -1, so the next begin raises it to 1
    // and its end brings it back to 0, closing a second session: two files and two reveals. When
    // the switch's session is already open, the launch request adds no file, which leaves the
    // total at 1.
    const Case cases[] = {
        { "switch on twice opens one session, off closes it",
            { { enable, true }, { enable, true }, { disable, false } }, 1, 1 },
        { "a scenario under the switch leaves the session open",
            { { enable, true }, { beginScenario, true }, { endScenario, true } }, 1, 0 },
        { "a scenario alone closes its session", { { beginScenario, true }, { endScenario, false } }, 1, 1 },
        { "overlapping scenarios: the second end closes",
            { { beginScenario, true }, { beginScenario, true }, { endScenario, true }, { endScenario, false } }, 1, 1 },
        { "switch off during a scenario waits for its end",
            { { enable, true }, { beginScenario, true }, { disable, true }, { endScenario, false } }, 1, 1 },
        { "an unmatched end closes the launch session and leaves the count at 0",
            { { launch, true }, { endScenario, false }, { beginScenario, true }, { endScenario, false } }, 2, 2 },
        { "the launch path is ignored while the switch's session is open",
            { { enable, true }, { launch, true }, { disable, false } }, 1, 1 },
        { "a policy reload with the switch off closes the launch session",
            { { disable, false }, { launch, true }, { disable, false } }, 1, 1 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The previous case destroyed its trace. Reveals and files are cleared too, because the
        // expected totals are absolute and leftovers would be added to them.
        trace = std::make_unique<PlaybackTrace>(environment());
        reveal->revealed.clear();
        std::filesystem::remove_all(logs());
        std::filesystem::remove(launchPath());

        for (const auto& step : testCase.steps) {
            switch (step.request) {
            case enable:
                trace->setEnabled(true);
                break;
            case disable:
                trace->setEnabled(false);
                break;
            case beginScenario:
                trace->beginAutomatedScenario();
                break;
            case endScenario:
                trace->endAutomatedScenario();
                break;
            case launch:
                trace->startLaunchTraceIfRequested(launchPath().string(), true);
                break;
            }
            // Checked after each step, since a session that closed too early and reopened could
            // otherwise be noticed only through the totals.
            EXPECT_EQ(trace->isEnabled(), step.openAfter);
        }
        // Termination must come before the file count. In the case that ends with the switch still
        // on, it is what closes the session, without a reveal, giving 0 reveals and 1 file.
        EXPECT_EQ(revealsAfterTermination(), testCase.reveals);
        EXPECT_EQ(sessionFiles(), testCase.sessionFiles);
    }
}

TEST_F(PlaybackTraceSessionControl, LaunchTraceNeedsTheScrubCacheAndAnAbsolutePath)
{
    struct Case {
        std::optional<std::string> value;
        bool scrubCacheAvailable;
        bool opens;
    };
    const std::string absolute = launchPath().string();
    // The first row meets every condition. The others each break one: no scrub cache, a relative
    // path, an empty value, or no value.
    const Case cases[] = {
        { absolute, true, true },
        { absolute, false, false },
        { "launch.jsonl", true, false },
        { "", true, false },
        { std::nullopt, true, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value.value_or("(unset)"));
        // The view points into the table's string, which outlives the call. An unset value stays
        // distinct from an empty one.
        const auto value = testCase.value ? std::optional<std::string_view>(*testCase.value) : std::nullopt;
        trace->startLaunchTraceIfRequested(value, testCase.scrubCacheAvailable);
        EXPECT_EQ(trace->isEnabled(), testCase.opens);
        trace->stop(false);
        EXPECT_EQ(std::filesystem::exists(launchPath()), testCase.opens);
        // Clears the file so that the next row's existence check does not see this one's.
        std::filesystem::remove(launchPath());
    }
}

// The launch path comes from the environment: it must not become a way to
// empty or write through whatever file it names.
TEST_F(PlaybackTraceSessionControl, LaunchTraceOpensOnlyNewTraceOrEmptyRegularFiles)
{
    const auto target = folder() / "target.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // trace looks at the file.
    const auto write = [](const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; };
    struct Case {
        const char* name;
        // Sets the file up when its case runs, and returns the path to request.
        std::function<std::filesystem::path()> prepare;
        bool opens;
    };
    // Contents alone do not rule a file out: the old .jsonl trace is accepted, while the .txt
    // document with text is refused. An empty file is accepted whatever its extension. Links and
    // pipes are refused even though their names end in .jsonl.
    const Case cases[] = {
        { "a new file", [&] { return folder() / "new.jsonl"; }, true },
        { "an old trace", [&] { write(folder() / "old.jsonl", "{}\n"); return folder() / "old.jsonl"; }, true },
        { "an empty file of another kind", [&] { write(folder() / "empty.log", ""); return folder() / "empty.log"; }, true },
        { "a document with contents", [&] { write(target, "keep me"); return target; }, false },
        { "a link to a file",
            [&] {
                // The target has contents, so writing through the link would show up in the final
                // check.
                write(target, "keep me");
                std::filesystem::create_symlink(target, folder() / "link.jsonl");
                return folder() / "link.jsonl";
            },
            false },
        { "a dangling link",
            [&] {
                // The link's target does not exist. An open that followed the link and created
                // files would make nowhere.jsonl, which is checked for at the end.
                std::filesystem::create_symlink(folder() / "nowhere.jsonl", folder() / "dangling.jsonl");
                return folder() / "dangling.jsonl";
            },
            false },
        { "a pipe without a reader",
            [&] {
                ::mkfifo((folder() / "pipe.jsonl").c_str(), 0600);
                // Nobody reads from the pipe, so an ordinary blocking open for writing would hang
                // the test here.
                return folder() / "pipe.jsonl";
            },
            false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto path = testCase.prepare();
        // A new capture for each case, so the log check sees only the lines of this request.
        CapturedLog log;
        trace->startLaunchTraceIfRequested(path.string(), true);
        EXPECT_EQ(trace->isEnabled(), testCase.opens);
        trace->stop(false);
        if (testCase.opens) {
            EXPECT_THAT(names(fileRecords(path)), ElementsAre("session.started", "session.summary", "session.stopped"));
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_THAT(log.lines(), ElementsAre("Orvan: could not create the playback diagnostics trace."));
        }
    }
    // Both the document case and the link case wrote this text, and neither request may have
    // changed it.
    EXPECT_THAT(fileLines(target), ElementsAre("keep me"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "nowhere.jsonl"));
}

TEST_F(PlaybackTraceSessionControl, ScenarioStepsAreRecordedAndNumberEveryRecordUntilCleared)
{
    const auto path = folder() / "trace.jsonl";
    trace->beginAutomatedStep(1, "ignored", true); // no session: not even the number is kept
    trace->start(path);
    // The flag chooses the kind of step: true gives automatedScenario.input in the input category,
    // false gives automatedScenario.wait in the session category with "delay" in its label.
    trace->beginAutomatedStep(3, "press space", true);
    trace->record(PlaybackTraceCategory::input, "keyboard.keyDown");
    trace->beginAutomatedStep(4, "wait 0.5 s", false);
    trace->clearAutomatedStep();
    trace->record(PlaybackTraceCategory::stateSample, "state.sample");
    trace->stop(false);

    const auto records = fileRecords(path);
    ASSERT_THAT(names(records),
        ElementsAre("session.started", "automatedScenario.input", "keyboard.keyDown", "automatedScenario.wait",
            "state.sample", "session.summary", "session.stopped"));
    std::vector<std::optional<std::int64_t>> steps;
    for (const auto& record : records)
        steps.push_back(record.scenarioStep);
    // A step's number is set before its own record is written, so the step record carries it too:
    // 3 for the step and the key press, then 4 for the wait. Clearing removes it for all that
    // follows. The empty first entry shows that the 1 given before start() was dropped.
    EXPECT_THAT(steps, ElementsAre(std::nullopt, 3, 3, 4, std::nullopt, std::nullopt, std::nullopt));

    EXPECT_EQ(records[1].category, PlaybackTraceCategory::input);
    EXPECT_EQ(records[1].payload,
        (PlaybackTracePayload { { "stepNumber", 3 }, { "action", "press space" }, { "label", "3. input: press space" } }));
    EXPECT_EQ(records[3].category, PlaybackTraceCategory::session);
    EXPECT_EQ(records[3].payload.at("label"), PlaybackTraceValue("4. delay: wait 0.5 s"));
}

TEST_F(PlaybackTraceSessionControl, MediaContextDescribesTheMediaWithoutItsPath)
{
    // Both cases expect this same ID, because the second URL is another spelling of the first:
    // without "." and "x/..", /media/./clips/x/../a.mp4 is /media/clips/a.mp4.
    const std::string mediaID = "c11c77e8869ece2613edd9da07be6bd322a20f47d1128a9d78b2b7c90a4410e0";
    const PlaybackState full {
        .url = "/media/clips/a.mp4",
        .position = 1.5,
        .duration = 12.0,
        .framesPerSecond = 25.0,
        .estimatedFrameCount = 300,
        .isPaused = false,
        .videoSize = VideoSize { 1920, 1080 },
        .speed = 1.5,
    };
    // Leaves most fields unset. They must appear in the payload as null instead of being left out,
    // except the speed, which is 1.0 by default.
    const PlaybackState bare { .url = "/media/clips/a.mp4", .duration = 3.0 };
    struct Case {
        std::filesystem::path url;
        PlaybackState state;
        std::optional<std::string> mpvVersion;
        std::optional<std::string> hwdec;
        PlaybackTracePayload payload;
    };
    const Case cases[] = {
        { "/media/clips/a.mp4", full, "mpv 0.35.1", "no",
            { { "mediaID", mediaID }, { "duration", 12.0 }, { "estimatedFrameCount", 300 }, { "detectedFPS", 25.0 },
                { "videoWidth", 1920.0 }, { "videoHeight", 1080.0 }, { "playbackSpeed", 1.5 }, { "hwdec", "no" },
                { "videoSync", "display-resample" }, { "framedrop", "vo" }, { "mpvVersion", "mpv 0.35.1" } } },
        { "/media/./clips/x/../a.mp4", bare, std::nullopt, std::nullopt,
            { { "mediaID", mediaID }, { "duration", 3.0 }, { "estimatedFrameCount", PlaybackTraceValue::null() },
                { "detectedFPS", PlaybackTraceValue::null() }, { "videoWidth", PlaybackTraceValue::null() },
                { "videoHeight", PlaybackTraceValue::null() }, { "playbackSpeed", 1.0 },
                { "hwdec", PlaybackTraceValue::null() }, { "videoSync", "display-resample" }, { "framedrop", "vo" },
                { "mpvVersion", PlaybackTraceValue::null() } } },
    };
    const auto path = folder() / "trace.jsonl";
    trace->recordMediaContext(cases[0].url, full, std::nullopt, std::nullopt); // closed: nothing
    trace->start(path);
    for (const auto& testCase : cases)
        trace->recordMediaContext(testCase.url, testCase.state, testCase.mpvVersion, testCase.hwdec);
    trace->stop(false);

    const auto records = fileRecords(path);
    // Session start, two media contexts, summary and stop. The call made while closed would have
    // been a sixth.
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t index = 0; index < 2; ++index) {
        // Skips session.started, which comes first.
        const auto& record = records[index + 1];
        EXPECT_EQ(record.name, "media.context");
        EXPECT_EQ(record.category, PlaybackTraceCategory::session);
        // The record's values were read back from the file, so the expected ones go through
        // asWritten() before the comparison.
        EXPECT_EQ(record.payload, asWritten(cases[index].payload));
        EXPECT_EQ(record.state, PlaybackTraceStateSnapshot(cases[index].state));
    }
    // Searches the raw lines so that the path is found in whatever field it might appear. Both
    // URLs contain "clips".
    for (const auto& line : fileLines(path))
        EXPECT_EQ(line.find("clips"), std::string::npos) << line;
}

TEST_F(PlaybackTraceSessionControl, UserMarkLandsBetweenTwoConsecutiveRecords)
{
    std::mutex mutex;
    std::vector<std::string> observed;
    trace->setRecordObserver([&](const PlaybackTraceRecord& record) {
        // The lock covers pushes from whatever thread runs the observer. The read at the end takes
        // no lock, so it relies on no call arriving after stop().
        std::lock_guard guard(mutex);
        observed.push_back(record.name);
    });
    const auto path = folder() / "trace.jsonl";
    trace->appendUserMark(); // closed: nothing
    trace->start(path);
    trace->record(PlaybackTraceCategory::input, "keyboard.keyDown");
    trace->appendUserMark();
    trace->record(PlaybackTraceCategory::input, "keyboard.keyUp");
    trace->stop(false);

    const auto lines = fileLines(path);
    // Five records and the mark. The mark is a plain line and not an encoded record, so the lines
    // are read raw and the two neighbours decoded one by one.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "USER_MARK");
    const auto before = PlaybackTraceRecord::decode(lines[1]);
    const auto after = PlaybackTraceRecord::decode(lines[3]);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->name, "keyboard.keyDown");
    // The mark takes no sequence number, so its neighbours stay consecutive.
    EXPECT_EQ(after->sequence, before->sequence + 1);
    // The observer hears of the five records but not of the mark.
    EXPECT_THAT(observed,
        ElementsAre("session.started", "keyboard.keyDown", "keyboard.keyUp", "session.summary", "session.stopped"));
}

} // namespace
} // namespace orvan::test
