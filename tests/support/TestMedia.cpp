/*
 * Builds the paths of the media files that tests play, all below one directory fixed at compile
 * time. Nothing here opens a file or checks that it exists, so a missing clip shows only where a
 * test uses it. Single clips have a function each, while the two lists pair a clip with a label,
 * and with its frame rate where that matters, so that a test can loop over them.
 */
#include "TestMedia.hpp"

namespace orvan::test {

std::filesystem::path TestMedia::directory() { return ORVAN_TEST_MEDIA_DIR; }
std::filesystem::path TestMedia::counter720p() { return directory() / "counter-720p25.mp4"; }
std::filesystem::path TestMedia::counter720pWarm() { return directory() / "counter-720p25-warm.mp4"; }
std::filesystem::path TestMedia::counterSmall() { return directory() / "counter-320x240.mp4"; }
std::filesystem::path TestMedia::tone() { return directory() / "tone.m4a"; }
std::filesystem::path TestMedia::subtitled() { return directory() / "subtitled.mkv"; }
std::filesystem::path TestMedia::plainSubtitleLine() { return directory() / "subtitle-line-720x540.mkv"; }
std::filesystem::path TestMedia::tracks() { return directory() / "tracks.mkv"; }
std::filesystem::path TestMedia::externalSubtitles() { return directory() / "tracks-extra.srt"; }
std::filesystem::path TestMedia::junk() { return directory() / "junk.mp4"; }
std::filesystem::path TestMedia::toneAAC() { return directory() / "tone-aac-44100.m4a"; }
std::filesystem::path TestMedia::toneMP3() { return directory() / "tone-mp3-44100.mp3"; }
std::filesystem::path TestMedia::toneOpus() { return directory() / "tone-opus-48000.opus"; }
std::filesystem::path TestMedia::tonePCM() { return directory() / "tone-pcm-48000.wav"; }
std::filesystem::path TestMedia::lateAudio() { return directory() / "late-audio.mkv"; }
// From here to twoMinutes() the clips lie in the "edges" subfolder, which frameRateClips() also
// reads from.
std::filesystem::path TestMedia::lateFirstPicture() { return directory() / "edges" / "late-start.ts"; }
std::filesystem::path TestMedia::soundOutlastsPicture() { return directory() / "edges" / "sound-outlasts-picture.mp4"; }
std::filesystem::path TestMedia::twoFramesASecond() { return directory() / "edges" / "two-frames-a-second.mp4"; }
std::filesystem::path TestMedia::truncatedMP4() { return directory() / "edges" / "truncated.mp4"; }
std::filesystem::path TestMedia::truncatedTS() { return directory() / "edges" / "truncated.ts"; }
std::filesystem::path TestMedia::subtitleLine() { return directory() / "edges" / "subtitle-line.mkv"; }
std::filesystem::path TestMedia::twoMinutes() { return directory() / "edges" / "two-minutes.mp4"; }

// The nested group has a subfolder of its own, "unusual", so a clip moved in or out of the group
// needs its path changed as well.
std::filesystem::path TestMedia::Unusual::widePixels() { return directory() / "unusual" / "wide-pixels.mkv"; }
std::filesystem::path TestMedia::Unusual::stillImage() { return directory() / "unusual" / "still.png"; }
std::filesystem::path TestMedia::Unusual::onePicture() { return directory() / "unusual" / "one-frame.mp4"; }
std::filesystem::path TestMedia::Unusual::threeSecondsOfMP3() { return directory() / "unusual" / "three-seconds.mp3"; }
std::filesystem::path TestMedia::Unusual::longSilence() { return directory() / "unusual" / "long-silence.opus"; }
std::filesystem::path TestMedia::Unusual::timestampGap() { return directory() / "unusual" / "timestamp-gap.mkv"; }
std::filesystem::path TestMedia::Unusual::playlist() { return directory() / "unusual" / "playlist.mp4"; }

// The rates are exact fractions, while the file names carry rounded ones: 24000.0 / 1001 is about
// 23.97602 and 30000.0 / 1001 about 29.97003. The ".0" matters, because integer division would
// give 23 and 29.
std::vector<TestMedia::FrameRateClip> TestMedia::frameRateClips()
{
    const auto edges = directory() / "edges";
    // In "rate-15.3gp" the rate is 15 and ".3gp" is the extension; it doesn't mean 15.3 frames a
    // second.
    return {
        { "film", edges / "rate-23.976.mov", 24000.0 / 1001 },
        { "fifteen", edges / "rate-15.3gp", 15 },
        { "ntsc", edges / "rate-29.97.mp4", 30000.0 / 1001 },
    };
}
std::filesystem::path TestMedia::twoAudioTracks() { return directory() / "two-audio-tracks.mkv"; }

// Labels hold only letters and digits, so they also fit GoogleTest's rule for the names of
// parameterised tests, which file names with dots and hyphens would break.
std::vector<TestMedia::ContainerClip> TestMedia::containerClips()
{
    // One row for each clip, with the file name relative to "containers". Some containers appear
    // more than once because the contents differ, such as a transport stream with H264 or MPEG2,
    // or Matroska with and without cues.
    const std::pair<const char*, const char*> clips[] = {
        { "MP4", "clip.mp4" },
        { "Matroska", "clip.mkv" },
        { "MatroskaWithoutCues", "clip-without-cues.mkv" },
        { "WebM", "clip.webm" },
        { "TransportStreamH264", "clip-h264.ts" },
        { "TransportStreamMPEG2", "clip-mpeg2.ts" },
        { "M2TS", "clip.m2ts" },
        { "ProgramStream", "clip.mpg" },
        { "AVI", "clip.avi" },
        { "FLV", "clip.flv" },
        { "OggTheora", "clip.ogv" },
    };
    std::vector<ContainerClip> list;
    // Keeps the order of the table and completes each path: the "AVI" row becomes that label with
    // "containers/clip.avi" below the media directory. A new container needs only a new row.
    for (const auto& [name, file] : clips)
        list.push_back({ name, directory() / "containers" / file });
    return list;
}

} // namespace orvan::test
