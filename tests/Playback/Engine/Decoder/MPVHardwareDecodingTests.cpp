/*
 * Checks how decoder start options follow from whether a GPU is present and how many processors
 * there are. hasGPUDevice takes the directory to search, so the fixture gives it a throwaway tree
 * under the temporary directory. startupOptions takes both facts as arguments, so its tests depend
 * on no real hardware.
 */
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvan {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

class FakeDevices : public ::testing::Test {
protected:
    ~FakeDevices() override { std::filesystem::remove_all(root_); }

    void add(const std::string& name)
    {
        // Names may contain folders, as in dri/renderD128, and opening an ofstream does not create
        // missing parents.
        std::filesystem::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name).put('\0');
    }

    std::filesystem::path root_ = [] {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string that
        // lives until the path has copied the result.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-devices-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
};

TEST_F(FakeDevices, FindsAGPUByItsDeviceNodes)
{
    EXPECT_FALSE(MPVHardwareDecoding::hasGPUDevice(root_));
    add("dri/by-path/placeholder");
    EXPECT_FALSE(MPVHardwareDecoding::hasGPUDevice(root_)) << "only rendering and card nodes count";
    add("dri/renderD128");
    EXPECT_TRUE(MPVHardwareDecoding::hasGPUDevice(root_));
}

TEST_F(FakeDevices, FindsTheProprietaryNVIDIADriver)
{
    add("nvidiactl");
    EXPECT_TRUE(MPVHardwareDecoding::hasGPUDevice(root_));
}

TEST(MPVHardwareDecoding, DecodesInSoftwareWithoutProbingWhereNoGPUExists)
{
    // With 2 processors no thread option is added, so the whole list can be compared.
    EXPECT_EQ(MPVHardwareDecoding::startupOptions(true, 2), (Options { { "hwdec", "auto-safe" } }));
    EXPECT_EQ(MPVHardwareDecoding::startupOptions(false, 2),
        (Options { { "hwdec", "no" }, { "gpu-hwdec-interop", "no" } }));
}

TEST(MPVHardwareDecoding, CapsTheSoftwareDecoderThreadsOnlyAboveWhatTheEngineWouldChoose)
{
    const struct {
        unsigned processors;
        // Null means the option must be missing altogether. The step lies between 5 processors,
        // which leave it out, and 6, which give "6"; 64 still give "6".
        const char* threads;
    } cases[] = { { 0, nullptr }, { 1, nullptr }, { 5, nullptr }, { 6, "6" }, { 15, "6" }, { 64, "6" } };
    for (const bool gpu : { false, true }) {
        for (const auto& [processors, threads] : cases) {
            const auto options = MPVHardwareDecoding::startupOptions(gpu, processors);
            const auto found = std::ranges::find(options, std::string("vd-lavc-threads"),
                [](const auto& option) { return option.first; });
            if (!threads) {
                EXPECT_EQ(found, options.end()) << processors << " processors";
            } else {
                ASSERT_NE(found, options.end()) << processors << " processors";
                EXPECT_EQ(found->second, threads);
            }
        }
    }
}

} // namespace
} // namespace orvan
