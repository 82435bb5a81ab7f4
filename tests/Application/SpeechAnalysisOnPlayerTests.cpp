// The speech analysis from the player window on the real engine: the
// Subtitles menu's command analyses the selected audio track while the
// picture plays on, writes its report into the desktop folder of a home of
// the test's own and leaves no temporary file; a failure is an alert.
#include "Application/PlaybackComposition.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinator.hpp"
#include "SpeechClip.hpp"
#include "StripEngineFixture.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Chrome/TitleStrip.hpp"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

// HOME, the configuration folder and the temporary folder of the test's own
// for as long as it runs.
class TemporaryHome {
public:
    // Sets the three variables for the whole process, so the object has to exist before the code
    // under test looks any of them up. The home folder is created without a Desktop folder inside
    // it.
    explicit TemporaryHome(const std::filesystem::path& root)
        : root_(root)
    {
        for (const auto& [name, folder] : { std::pair { "HOME", "home" }, std::pair { "XDG_CONFIG_HOME", "config" },
                 std::pair { "TMPDIR", "tmp" } }) {
            // The old value is read before qputenv replaces it below; the other way round, the
            // destructor would restore the test's own path.
            saved_.emplace_back(name, qgetenv(name));
            std::filesystem::create_directories(root / folder);
            qputenv(name, QByteArray::fromStdString((root / folder).string()));
        }
    }
    ~TemporaryHome()
    {
        // A variable that was unset was saved as a null array and is unset again, so it does not
        // come back as an empty string.
        for (const auto& [name, value] : saved_)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    std::filesystem::path desktop() const { return root_ / "home" / "Desktop"; }
    // Must match the folder name used by the analysis, which the failure test also expects in the
    // alert's text.
    std::filesystem::path reports() const { return desktop() / "Sound Analysis Experiments"; }
    std::filesystem::path temporary() const { return root_ / "tmp"; }

private:
    std::filesystem::path root_;
    // The names point at string literals, so they stay valid after the constructor's loop has
    // ended.
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// A file that cannot be opened gives an empty string, so a search in it simply finds nothing.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many windows each label leads in a report.
std::map<std::string, int> leads(const std::string& report)
{
    // Works line by line: after RESULTS, a line with an en dash is taken as a time range, and the
    // first word of the line right below it is the leading label. A line "speech 90" below a range
    // thus adds one to "speech"; an en dash before RESULTS counts for nothing.
    std::map<std::string, int> counts;
    std::istringstream in(report);
    bool afterRange = false;
    bool inResults = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "RESULTS") {
            inResults = true;
            continue;
        }
        if (inResults && line.find("\u2013") != std::string::npos) {
            afterRange = true;
            continue;
        }
        if (afterRange && !line.empty())
            ++counts[line.substr(0, line.find(' '))];
        // Cleared after each ordinary line, so further labels listed under the same range are not
        // counted as leading.
        afterRange = false;
    }
    return counts;
}

// A missing folder gives an empty list, because the error code turns the iterator into the end
// one. The paths are sorted since a directory is read in no fixed order and the tests compare
// whole lists.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool holdsTemporaryWAV(const std::filesystem::path& folder)
{
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test.
    const auto files = filesIn(folder);
    return std::any_of(files.begin(), files.end(),
        [](const auto& file) { return file.filename().string().rfind("Orvan Sound Analysis ", 0) == 0; });
}

QMessageBox* shownAlert()
{
    // A message box is a top-level widget even when it has a parent window. Hidden ones are
    // skipped, so a closed alert that is not yet destroyed does not count.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

class SpeechAnalysisOnPlayer : public test::WithPolicy {
protected:
    void SetUp() override
    {
        Log::setSinkForTesting([](std::string_view) {});
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
        // The program's own analysis; the report is shown in no file manager.
        dependencies.coordinators.speechAnalysis = [this](PlayerWindowController&) {
            // The services stay the real ones except for the reveal, which only notes the path.
            // The callback refers to the fixture, so the controller has to go before the list it
            // writes to.
            SpeechAnalysisServices services = SpeechAnalysisServices::system();
            services.reveal = [this](const std::filesystem::path& report) { revealed.push_back(report); };
            return std::make_unique<SpeechAnalysisCoordinator>(std::move(services));
        };
        controller = PlayerWindowController::create(std::move(dependencies));
    }

    void TearDown() override
    {
        // A failed assertion can leave an alert open; it is closed while the window it belongs to
        // still exists.
        if (QMessageBox* alert = shownAlert())
            alert->close();
        controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    // A fatal assertion here ends only this helper, not the test that called it.
    void open(const std::filesystem::path& clip)
    {
        controller->playerWindow().setGeometry(100, 80, 640, 480);
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
        controller->open(clip, true, true);
        // The window is resized only after it has been sized for the clip, or that sizing could
        // replace the 640 by 480 set here. At this size a 16:9 picture is 640 / 16 * 9 = 360 px
        // high, leaving (480 - 360) / 2 = 60 px above and below.
        ASSERT_TRUE(runMainUntil([&] { return controller->hasSizedCurrentFile(); })) << "sized for the clip";
        controller->playerWindow().setGeometry(QRect(100, 80, 640, 480));
        ASSERT_TRUE(runMainUntil([&] { return view().size() == QSize(640, 480); }));
    }

    PlaybackControlling& playback() const { return *controller->playback(); }
    MPVRenderView& view() const { return dynamic_cast<MPVRenderView&>(*playback().videoView()); }
    // The 16:9 picture between bars of 60 px.
    int shownFrame() const { return test::drawnFrameCode(view().grabFramebuffer(), QRectF(0, 60, 640, 360)); }

    bool commandIsAvailable()
    {
        MenuItemState item { "analyzeAudioForSpeech:", std::monostate {}, {}, std::nullopt };
        return controller->validateMenuItem(item);
    }

    // Runs the menu's command (sent to the window unless another way is
    // given) and waits for its end; the frames shown meanwhile come back.
    std::vector<int> analyze(std::function<void()> command = {})
    {
        // Taken before the command runs, so the first entry is a frame from before the analysis
        // and the last one from after it.
        std::vector<int> frames { shownFrame() };
        if (command)
            command();
        else
            controller->perform({ "analyzeAudioForSpeech:", std::monostate {}, {}, std::nullopt });
        // The analysis must already be running when the command returns; otherwise the wait below
        // would end at once and prove nothing.
        EXPECT_TRUE(controller->speechAnalysisCoordinator().isAnalyzing());
        EXPECT_FALSE(commandIsAvailable()) << "not while one runs";
        const bool ended = runMainUntil(
            [&] {
                frames.push_back(shownFrame());
                return !controller->speechAnalysisCoordinator().isAnalyzing();
            },
            120);
        // Not a fatal assertion, since those can only be used in functions that return nothing.
        EXPECT_TRUE(ended) << "the analysis ends";
        frames.push_back(shownFrame());
        return frames;
    }

    test::TemporaryFolder folder;
    // Built from the folder above, so it must be declared after it. Destruction runs in reverse:
    // the environment is restored before the folder object goes.
    TemporaryHome home { folder.path() };
    test::Recording recording;
    std::vector<std::filesystem::path> revealed;
    std::shared_ptr<PlayerWindowController> controller;
};

TEST_F(SpeechAnalysisOnPlayer, EachAudioTrackIsReportedWhileThePicturePlaysOn)
{
    test::TraceCapture trace;
    const auto clip = folder / "Talk.mkv";
    ASSERT_TRUE(test::makeSpeechClip(folder.path(), clip, TestMedia::counter720p()));
    open(clip);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying() && shownFrame() > 0; })) << "the clip plays";
    ASSERT_TRUE(runMainUntil([&] { return playback().state().selectedAudioTrackID == 1; }));
    ASSERT_TRUE(commandIsAvailable());

    // The first through the menu bar: the Subtitles menu offers the item
    // with the policy's switch on and Alt held.
    changePolicy([](AppPolicy::Configuration& policy) { policy.experimental.soundAnalysisAvailable = true; });
    auto* bar = new QMenuBar;
    controller->playerWindow().titleStrip().setMenuBar(bar);
    MainMenu menu(controller->playerWindow(), *bar, *controller, {}, [] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    QMenu& subtitles = *menu.menu("Subtitles");
    // The menu is never really popped up, so its opening is announced by hand before the item's
    // state is looked at.
    menu.menuWillOpen(subtitles);
    QAction* item = MainMenu::item(subtitles, "analyzeAudioForSpeech:");
    ASSERT_TRUE(item && item->isVisible() && item->isEnabled());
    EXPECT_EQ(item->text().toStdString(), "Analyze Audio for Speech…");
    const std::vector<int> frames = analyze([&] {
        item->trigger();
        menu.menuDidClose(subtitles);
    });
    EXPECT_LT(frames.front(), frames.back()) << "the picture moved on during the analysis";
    EXPECT_TRUE(playback().state().isPlaying());
    auto reports = filesIn(home.reports());
    ASSERT_EQ(reports.size(), 1u);
    // Equal lists mean one reveal, for exactly the file that was written.
    EXPECT_EQ(revealed, reports) << "the report is shown";
    const std::string first = contents(reports[0]);
    EXPECT_NE(first.find("File: Talk.mkv\nAudio track: 1\n"), std::string::npos) << first;
    auto counts = leads(first);
    // Speech must lead more windows than all three others together: 5 against 2 + 2 passes, 4
    // against 2 + 2 does not. A label absent from the report counts as zero.
    EXPECT_GT(counts["speech"], counts["tone"] + counts["noise"] + counts["silence"]) << first;

    playback().selectAudioTrack(2);
    // The analysis takes the selected track, so it is started only once the playback state shows
    // the new choice.
    ASSERT_TRUE(runMainUntil([&] { return playback().state().selectedAudioTrackID == 2; }));
    ASSERT_TRUE(commandIsAvailable());
    analyze();
    reports = filesIn(home.reports());
    ASSERT_EQ(reports.size(), 2u) << "a second report beside the first";
    // The list is sorted by name, not by age, so the new report is found by its track line.
    const auto second = std::find_if(reports.begin(), reports.end(),
        [&](const auto& report) { return contents(report).find("Audio track: 2\n") != std::string::npos; });
    ASSERT_NE(second, reports.end());
    EXPECT_EQ(revealed.back(), *second);
    counts = leads(contents(*second));
    EXPECT_GT(counts["tone"], counts["speech"] + counts["noise"] + counts["silence"]) << contents(*second);

    EXPECT_FALSE(holdsTemporaryWAV(home.temporary())) << "no temporary WAV file remains";
    EXPECT_TRUE(shownAlert() == nullptr);
    EXPECT_TRUE(commandIsAvailable());
    trace.stop();
    std::string report;
    EXPECT_TRUE(test::traceIsClean(trace.file(), report)) << report;
}

TEST_F(SpeechAnalysisOnPlayer, FailuresAreAlertsAndTheCommandReturns)
{
    const auto clip = folder / "Talk.mkv";
    const auto broken = folder / "Broken.mkv";
    ASSERT_TRUE(test::makeSpeechClip(folder.path(), clip, TestMedia::counter720p()));
    ASSERT_TRUE(test::makeUndecodableClip(broken, TestMedia::counter720p()));
    // A file where the report folder would go.
    std::filesystem::create_directories(home.desktop());
    // The desktop folder has to exist for this file to be written. A plain file at this path then
    // makes creating the folder fail.
    std::ofstream(home.reports()) << "in the way";

    const std::pair<std::filesystem::path, std::string> cases[] = {
        { broken, "no audio or video data played" },
        { clip, "The folder “Sound Analysis Experiments” could not be created (Not a directory)." },
    };
    for (const auto& [media, reason] : cases) {
        open(media);
        // In the second round the track number alone could still be that of the previous file, so
        // the address is checked as well.
        ASSERT_TRUE(runMainUntil([&] {
            return playback().state().url == media && playback().state().selectedAudioTrackID == 1;
        })) << media;
        analyze();
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(runMainUntil([&] { return (alert = shownAlert()) != nullptr; }, 5)) << "an alert is shown";
        EXPECT_EQ(alert->text().toStdString(), "Audio could not be analyzed.");
        EXPECT_EQ(alert->informativeText().toStdString(), reason);
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_EQ(alert->parentWidget(), &controller->playerWindow()) << "over the window";
        // The texts are read before closing, and the pointer is not used afterwards. Waiting until
        // no alert is visible keeps the next round from finding this one.
        alert->close();
        ASSERT_TRUE(runMainUntil([&] { return shownAlert() == nullptr; }, 5));
        EXPECT_FALSE(holdsTemporaryWAV(home.temporary())) << "no temporary WAV file remains";
        EXPECT_TRUE(commandIsAvailable()) << media;
    }
    // The blocking file is still the only thing on the desktop, so neither failure left a report
    // beside it.
    EXPECT_TRUE(filesIn(home.desktop()) == std::vector<std::filesystem::path> { home.reports() });
    EXPECT_TRUE(revealed.empty());
}

} // namespace
} // namespace orvan
