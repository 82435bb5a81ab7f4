#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace orvan::test {

// Clips made at build time (make-test-media.sh). Each video frame carries its
// number as text and as a 12-bit code along the bottom edge.
struct TestMedia {
    static std::filesystem::path directory();
    // 1280×720, 25 fps H.264, 10 s, keyframe every 2 s, 440 Hz tone.
    static std::filesystem::path counter720p();
    // The same on a warm background (0x602818 where the first is 0x203040).
    static std::filesystem::path counter720pWarm();
    // 320×240, 25 fps H.264, 2 s, 440 Hz tone.
    static std::filesystem::path counterSmall();
    // Audio only: 3 s of 660 Hz, AAC.
    static std::filesystem::path tone();
    // The small clip with an English SRT subtitle track, in Matroska.
    static std::filesystem::path subtitled();
    // 720×540 of one plain colour, 10 s, without the frame code, with one
    // English SRT line shown throughout.
    static std::filesystem::path plainSubtitleLine();
    // The small clip in Matroska with two audio tracks, "Low" (English,
    // 440 Hz) and "High" (German, 880 Hz), and an English SRT subtitle track.
    static std::filesystem::path tracks();
    // An SRT file to attach to it.
    static std::filesystem::path externalSubtitles();
    // A few bytes of text named .mp4.
    static std::filesystem::path junk();

    // Sound only: 6 s of 440 Hz at amplitude 1/8, in each codec.
    static std::filesystem::path toneAAC(); // 44.1 kHz, MP4
    static std::filesystem::path toneMP3(); // 44.1 kHz
    static std::filesystem::path toneOpus(); // 48 kHz, Ogg
    static std::filesystem::path tonePCM(); // 48 kHz, WAV
    // Matroska, 4 s of video from 0 s; 440 Hz PCM at 44.1 kHz from 1.5 s on.
    static std::filesystem::path lateAudio();
    // Matroska, 3 s; streams: AAC 440 Hz, video, AAC 880 Hz.
    static std::filesystem::path twoAudioTracks();

    // The media's edges, 640×360 at 25 fps with the frame code in cells of
    // 20 pixels. An MPEG transport stream of 4 s of pictures whose first
    // comes about 1.4 s after its sound begins (MPEG-1 layer II sound).
    static std::filesystem::path lateFirstPicture();
    // 10 s of pictures (250 frames) with 12 s of sound.
    static std::filesystem::path soundOutlastsPicture();
    // 2 s of pictures at 2 frames a second, no sound.
    static std::filesystem::path twoFramesASecond();
    // 4 s of pictures, no sound, at another frame rate, a keyframe every 24
    // pictures.
    struct FrameRateClip {
        std::string name;
        std::filesystem::path path;
        double framesPerSecond;
        friend void PrintTo(const FrameRateClip& clip, std::ostream* out) { *out << clip.name; }
    };
    // 23.976 (QuickTime), 15 (3GP) and 29.97 (MP4) frames a second.
    static std::vector<FrameRateClip> frameRateClips();
    // 10 s at 25 fps with sound, cut in half by size: an MP4 with its index
    // first, whose index still names all 250 pictures, and a transport
    // stream.
    static std::filesystem::path truncatedMP4();
    static std::filesystem::path truncatedTS();
    // 4 s of pictures, no sound, with an SRT subtitle track that is not
    // chosen by default: one line, "OVER", centred near the bottom for the
    // whole clip, clear of the frame code.
    static std::filesystem::path subtitleLine();
    // 120 s of pictures (3000 frames), no sound.
    static std::filesystem::path twoMinutes();

    // Unusual media, 640×360 with the frame code in cells of 20 pixels where
    // there are pictures.
    struct Unusual {
        static std::filesystem::path stillImage(); // PNG, frame 0
        static std::filesystem::path onePicture(); // MP4, 0.04 s, frame 0
        static std::filesystem::path threeSecondsOfMP3(); // 440 Hz
        // Silent Opus of 100,000 s: 10 s of sound, a gap, its last second.
        static std::filesystem::path longSilence();
        // Matroska at 25 fps: frames 0-99 from 0 s, 100-149 from 100,000 s.
        static std::filesystem::path timestampGap();
        // An M3U playlist naming onePicture(), as "playlist.mp4".
        static std::filesystem::path playlist();
        // Matroska, 1 s of 64×48 pictures (no frame code) whose pixels are
        // 65,535 times as wide as high.
        static std::filesystem::path widePixels();
    };

    // One 640×360, 25 fps, 6 s clip in a common container: H.264 with
    // B-frames (MPEG-2, MPEG-4 Part 2, VP9 or Theora where the container
    // calls for it), a keyframe every 2 s.
    struct ContainerClip {
        std::string name;
        std::filesystem::path path;
        // Names the clip in the tests' output.
        friend void PrintTo(const ContainerClip& clip, std::ostream* out) { *out << clip.name; }
    };
    static std::vector<ContainerClip> containerClips();
    static constexpr int containerClipFrames = 150;

    static constexpr int frameRate = 25;
    static constexpr int codeCellSize = 40;
    static constexpr int codeBits = 12;
};

// One frame of the test clips, in seconds.
inline constexpr double frameInterval = 1.0 / TestMedia::frameRate;

} // namespace orvan::test
