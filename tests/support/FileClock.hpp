#pragma once

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

namespace orvan::test {

// Waits until files made in the folder get a birth time after the given one.
// The file system stamps files from a coarse clock (a few milliseconds a
// tick), so a file deleted and made again within one tick would share its
// predecessor's birth time; tests of what tells the two apart make the new
// file only once the clock has moved on. Returns false when it does not move
// within a bounded number of tries.
inline bool waitForFileClockPast(const std::filesystem::path& folder, std::int64_t seconds, std::uint32_t nanoseconds)
{
    const auto probe = folder / ".file-clock-probe";
    for (int attempt = 0; attempt < 1'000'000; ++attempt) {
        std::filesystem::remove(probe);
        std::ofstream(probe).put('.');
        struct statx status { };
        if (::statx(AT_FDCWD, probe.c_str(), 0, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME))
            return false;
        const bool later = std::tuple(status.stx_btime.tv_sec, status.stx_btime.tv_nsec) > std::tuple(seconds, nanoseconds);
        if (later) {
            std::filesystem::remove(probe);
            return true;
        }
    }
    return false;
}

} // namespace orvan::test
