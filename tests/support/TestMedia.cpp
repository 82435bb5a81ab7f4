#include "TestMedia.hpp"

namespace orvan::test {

std::filesystem::path TestMedia::directory() { return ORVAN_TEST_MEDIA_DIR; }
std::filesystem::path TestMedia::counter720p() { return directory() / "counter-720p25.mp4"; }
std::filesystem::path TestMedia::counterSmall() { return directory() / "counter-320x240.mp4"; }
std::filesystem::path TestMedia::tone() { return directory() / "tone.m4a"; }
std::filesystem::path TestMedia::subtitled() { return directory() / "subtitled.mkv"; }
std::filesystem::path TestMedia::junk() { return directory() / "junk.mp4"; }
std::filesystem::path TestMedia::toneAAC() { return directory() / "tone-aac-44100.m4a"; }
std::filesystem::path TestMedia::toneMP3() { return directory() / "tone-mp3-44100.mp3"; }
std::filesystem::path TestMedia::toneOpus() { return directory() / "tone-opus-48000.opus"; }
std::filesystem::path TestMedia::tonePCM() { return directory() / "tone-pcm-48000.wav"; }
std::filesystem::path TestMedia::lateAudio() { return directory() / "late-audio.mkv"; }
std::filesystem::path TestMedia::twoAudioTracks() { return directory() / "two-audio-tracks.mkv"; }

} // namespace orvan::test
