// The audio diagnostics log with its switch on and off: on, its lines reach
// its own file through its writer queue; off, nothing is written anywhere.
#include "Diagnostics/Audio/AudioDiagnostics.hpp"

#include "ManualClock.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvan {
namespace {

// Appends each path it is asked to reveal to a vector owned by the test. The log under test owns
// this object through a unique_ptr, so the test reads the result through its own vector, which
// must outlive the log.
class RecordingReveal final : public FileReveal {
public:
    explicit RecordingReveal(std::vector<std::filesystem::path>& revealed)
        : revealed_(revealed)
    {
    }
    void reveal(const std::filesystem::path& file) override { revealed_.push_back(file); }

private:
    std::vector<std::filesystem::path>& revealed_;
};

// Reads the whole file as text. A file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AudioDiagnostics, SwitchedOnItWritesEachLineToItsFileAndRevealsIt)
{
    QTemporaryDir temporary;
    const std::filesystem::path folder = std::filesystem::path(temporary.path().toStdString()) / "Logs";
    // The clock starts at 50, which becomes beganAt(). Line times count from there, so the first
    // line reads 0.000 and the one after advance(1.25) reads 1.250.
    test::ManualClock clock(50);
    std::vector<std::filesystem::path> revealed;
    AudioDiagnostics log(true, folder, clock, std::make_unique<RecordingReveal>(revealed));
    EXPECT_EQ(log.beganAt(), 50);
    ASSERT_TRUE(log.fileURL());
    EXPECT_EQ(log.fileURL()->parent_path(), folder);
    EXPECT_TRUE(log.fileURL()->filename().string().starts_with("Audio Diagnostics ")) << *log.fileURL();

    log.log("mpv 1a2b3c4d error ao/pipewire");
    clock.advance(1.25);
    log.log("mpv 1a2b3c4d warn audio");
    log.revealLog();
    // There is no separate wait here: both queued lines have to be in the file by the time
    // revealLog() returns.
    EXPECT_EQ(revealed, std::vector { *log.fileURL() });
    EXPECT_EQ(contents(*log.fileURL()), "0.000 mpv 1a2b3c4d error ao/pipewire\n1.250 mpv 1a2b3c4d warn audio\n");
}

TEST(AudioDiagnostics, SwitchedOffItCreatesNoFileAndRevealsNothing)
{
    EXPECT_FALSE(AudioDiagnostics::isEnabled);
    QTemporaryDir temporary;
    const std::filesystem::path folder(temporary.path().toStdString());
    std::vector<std::filesystem::path> revealed;
    test::ManualClock clock;
    {
        AudioDiagnostics log(false, folder, clock, std::make_unique<RecordingReveal>(revealed));
        log.log("mpv 1a2b3c4d error ao");
        log.revealLog();
        EXPECT_FALSE(log.fileURL());
    }
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace
} // namespace orvan
