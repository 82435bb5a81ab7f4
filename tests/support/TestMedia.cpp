#include "TestMedia.hpp"

namespace orvan::test {

std::filesystem::path TestMedia::directory() { return ORVAN_TEST_MEDIA_DIR; }
std::filesystem::path TestMedia::counter720p() { return directory() / "counter-720p25.mp4"; }
std::filesystem::path TestMedia::counterSmall() { return directory() / "counter-320x240.mp4"; }
std::filesystem::path TestMedia::tone() { return directory() / "tone.m4a"; }
std::filesystem::path TestMedia::subtitled() { return directory() / "subtitled.mkv"; }
std::filesystem::path TestMedia::junk() { return directory() / "junk.mp4"; }

} // namespace orvan::test
