/*
 * Tests how AppPolicyLoader loads AppPolicy.json from a folder, reloads it when the folder changes
 * and reports what it did. The fixture gives the loader a temporary folder, a notification center
 * and a scheduler whose clock moves by hand, and records log lines, notices and calls to the trace
 * switch. A test writes a document, starts the loader, edits the folder and calls settle before
 * checking the policy in force. That policy is shared by the whole process, so the fixture
 * restores the built-in one before and after each test.
 */
#include "ManualScheduler.hpp"
#include "Platform/Log.hpp"
#include "Policy/AppPolicy.hpp"
#include "Policy/AppPolicyLoader.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

namespace fs = std::filesystem;

std::string shippedDocument()
{
    std::ifstream file(ORVAN_SHIPPED_POLICY_DOCUMENT);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The shipped document with one value changed, so a load is visible.
std::string documentWithStandardSeek(int seconds, bool playbackDiagnostics = false)
{
    std::string document = shippedDocument();
    auto replace = [&document](const std::string& from, const std::string& to) {
        const auto at = document.find(from);
        // EXPECT records the failure but carries on, so the check below is still needed: replace
        // at npos would throw.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            document.replace(at, from.size(), to);
    };
    // Matches the document's text, spacing included, so the shipped value must stay 5 and be
    // written this way. With seconds at 7 the result reads "standardSeek": 7.
    replace("\"standardSeek\": 5", "\"standardSeek\": " + std::to_string(seconds));
    if (playbackDiagnostics)
        replace("\"playbackDiagnostics\": false", "\"playbackDiagnostics\": true");
    return document;
}

class AppPolicyLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration());
        Log::setSinkForTesting([this](std::string_view line) { logLines.emplace_back(line); });
        observation = notifications.observe(std::string(AppPolicy::didChangeNotification), [this] { ++notices; });
    }
    void TearDown() override
    {
        // The sink captures the fixture, so it must be removed before the fixture is destroyed.
        Log::setSinkForTesting({});
        AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration());
    }

    fs::path document() const { return fs::path(folder.path().toStdString()) / "AppPolicy.json"; }

    // The loader holds pointers to the fixture's members and lambdas that capture the fixture, so
    // it must not outlive the test body.
    AppPolicyLoader makeLoader(bool documentExists = true)
    {
        return AppPolicyLoader(AppPolicyLoader::Environment {
            [this, documentExists]() -> std::optional<fs::path> {
                // Looked up at each call, so a document removed during a test counts as missing at
                // the next load.
                if (documentExists && fs::exists(document()))
                    return document();
                return std::nullopt;
            },
            [this](bool enabled) { traceSwitch.push_back(enabled); },
            &notifications,
            &scheduler,
        });
    }

    static void write(const fs::path& path, const std::string& contents)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << contents;
    }

    // Lets the folder's events arrive, then lets the watcher's latency pass.
    void settle()
    {
        QElapsedTimer limit;
        limit.start();
        // File events come in real time, so this waits up to ten seconds for the watcher to
        // schedule a load. The latency itself then passes on the manual clock, without sleeping.
        while (scheduler.pendingCount() == 0 && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        scheduler.advance(BundledPolicyWatcher::latency);
    }

    QTemporaryDir folder;
    test::ManualScheduler scheduler;
    NotificationCenter notifications;
    // Declared after notifications, so it is destroyed first.
    NotificationCenter::Observation observation;
    std::vector<std::string> logLines;
    std::vector<bool> traceSwitch;
    int notices = 0;
};

TEST_F(AppPolicyLoading, AMissingDocumentKeepsTheBuiltInPolicyQuietly)
{
    auto loader = makeLoader(false);
    loader.startWatchingBundledFile();
    EXPECT_EQ(logLines, (std::vector<std::string> { "Orvan: AppPolicy.json is missing; using the built-in policy." }));
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(traceSwitch.empty());
    EXPECT_FALSE(loader.hasWatcher());
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 5);
}

TEST_F(AppPolicyLoading, AnInvalidDocumentIsReportedAndAValidOneLaterTakesOver)
{
    // Valid JSON, but window is not an object, so it is the decoder that rejects it, not the
    // parser.
    write(document(), "{ \"window\": 3 }");
    auto loader = makeLoader();
    loader.startWatchingBundledFile();
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].rfind("Orvan: AppPolicy.json is invalid; retaining the previous policy: ", 0), 0u) << logLines[0];
    // The line must go on past the prefix, that is, give a reason.
    EXPECT_GT(logLines[0].size(), std::string("Orvan: AppPolicy.json is invalid; retaining the previous policy: ").size());
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(loader.hasWatcher());

    write(document(), documentWithStandardSeek(7, true));
    settle();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 7);
    EXPECT_EQ(notices, 1);
    // The single entry shows that the invalid document did not touch the switch.
    EXPECT_EQ(traceSwitch, (std::vector<bool> { true }));
}

TEST_F(AppPolicyLoading, EveryChangeInTheFolderReloadsOnceAndInvalidEditsKeepTheLastGoodPolicy)
{
    write(document(), documentWithStandardSeek(6));
    auto loader = makeLoader();
    loader.startWatchingBundledFile();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 6);
    EXPECT_EQ(notices, 1);

    // Saved in place: several writes within the latency make one load.
    write(document(), documentWithStandardSeek(8));
    // No events are processed between the two writes, so the 8 is never loaded and the notices
    // rise by one.
    write(document(), documentWithStandardSeek(9));
    settle();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 9);
    EXPECT_EQ(notices, 2);

    // Saved by rename, as editors do.
    write(document().parent_path() / "AppPolicy.json.tmp", documentWithStandardSeek(10));
    fs::rename(document().parent_path() / "AppPolicy.json.tmp", document());
    settle();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 10);
    EXPECT_EQ(notices, 3);

    // Another file of the folder loads the document again.
    write(document().parent_path() / "notes.txt", "unrelated");
    settle();
    // The notice is sent even though the document's values are unchanged.
    EXPECT_EQ(notices, 4);

    // An invalid edit leaves the last valid document in force, not the built-in one.
    write(document(), "{");
    settle();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 10);
    EXPECT_EQ(notices, 4);
    // One entry for each valid load: 6, 9, 10 and the reload caused by notes.txt. The invalid edit
    // adds none.
    EXPECT_EQ(traceSwitch, (std::vector<bool> { false, false, false, false }));

    // So does removing it, and the notice says so: not the built-in policy.
    fs::remove(document());
    settle();
    EXPECT_EQ(AppPolicy::Playback::standardSeek(), 10);
    EXPECT_EQ(notices, 4);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back(), "Orvan: AppPolicy.json is missing; keeping the policy in force.");
}

TEST_F(AppPolicyLoading, StartingAgainLoadsAgainWithoutASecondWatcher)
{
    write(document(), documentWithStandardSeek(6));
    auto loader = makeLoader();
    loader.startWatchingBundledFile();
    loader.startWatchingBundledFile();
    // Both loads happen inside the calls themselves; settle has not run yet.
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(loader.hasWatcher());

    write(document(), documentWithStandardSeek(11));
    settle();
    // A second watcher would have made this 4.
    EXPECT_EQ(notices, 3) << "one watcher, one load per batch";
}

} // namespace
} // namespace orvan
