#pragma once

#include "TestMedia.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvan::test {

// A clip made while the test runs: a counting picture (the small one unless
// another is given), audio track 1 a spoken passage of 9.5 s, track 2 a
// 440 Hz tone. False when espeak-ng or ffmpeg failed.
inline bool makeSpeechClip(const std::filesystem::path& folder, const std::filesystem::path& clip,
    const std::filesystem::path& picture = TestMedia::counterSmall())
{
    const std::string voice = (folder / "voice.wav").string();
    const std::string speak = "espeak-ng -w '" + voice
        + "' 'The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore, and the shells "
          "she sells are surely sea shells. Peter Piper picked a peck of pickled peppers.'";
    const std::string mux = "ffmpeg -v error -y -stream_loop -1 -i '" + picture.string() + "' -i '"
        + voice + "' -f lavfi -i 'sine=frequency=440:sample_rate=22050:duration=10' -map 0:v -map 1:a -map 2:a "
        + "-t 9.5 -c:v copy -c:a pcm_s16le '" + clip.string() + "'";
    return std::system(speak.c_str()) == 0 && std::system(mux.c_str()) == 0;
}

// A file whose audio track holds AAC packets of garbage bytes, after the
// picture given, if any.
inline bool makeUndecodableClip(const std::filesystem::path& clip, const std::filesystem::path& picture = {})
{
    const std::string video = picture.empty() ? "" : "-i '" + picture.string() + "' ";
    const std::string map = picture.empty() ? "" : "-map 0:v -map 1:a -c:v copy ";
    const std::string make = "ffmpeg -v error -y " + video + "-f lavfi -i 'sine=frequency=440:duration=10' " + map
        + "-c:a aac -bsf:a noise=amount=1:dropamount=0 -t 9.5 '" + clip.string() + "'";
    return std::system(make.c_str()) == 0;
}

} // namespace orvan::test
