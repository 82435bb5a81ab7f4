#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvan {

// A picture of the cache, kept compact: 4:2:0 planes (the full-size luma
// rows from the top, then the half-size blue and red difference rows) at the
// size it was converted to, with the colours they are coded in, and the
// media time it is shown from. Width and height are even.
struct DecodedFrame {
    double position = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels {};
    // The coefficients of the picture's colours (libswscale's SWS_CS_*) and
    // whether they use the full range of code values.
    int colourSpace = 0;
    bool fullRange = false;

    std::int64_t byteCount() const { return static_cast<std::int64_t>(pixels.size()); }
    static std::int64_t byteCount(int width, int height)
    {
        return static_cast<std::int64_t>(width) * height + 2 * static_cast<std::int64_t>(width / 2) * (height / 2);
    }
    // The picture as RGBA rows from the top, in `rgba` (resized to fit);
    // false when it cannot be converted. Not thread-safe: one caller thread.
    bool toRGBA(std::vector<std::uint8_t>& rgba) const;
};

// What the cache answers for a target: the frame shown there and the
// keyframe interval it was decoded with.
struct DecodedFrameLookup {
    std::shared_ptr<const DecodedFrame> frame;
    // The start of the interval's coverage (a file's first interval covers
    // every time before its first picture).
    double intervalStart = 0;
    // Where its coverage ends (so far, while it is decoded).
    double intervalEnd = 0;
};

// Decoded pictures of one media file, kept for showing frames without the
// engine: a worker thread opens the file itself and decodes whole keyframe
// intervals forward (software, on two threads), converting each picture to
// the output size in its compact form, and keeps the intervals under a byte
// limit, dropping the pictures farthest from where pictures were last asked
// for. With nothing left to decode it lets its picture decoder go, and the
// pictures of the source's size that decoder keeps. A file or interval that
// cannot be decoded is simply not covered: the caller falls back to the
// engine.
//
// Thread-safe; the worker is stopped and joined on destruction.
class DecodedFrameCache final {
public:
    DecodedFrameCache(std::filesystem::path file, std::int64_t byteLimit);
    ~DecodedFrameCache();
    DecodedFrameCache(const DecodedFrameCache&) = delete;
    DecodedFrameCache& operator=(const DecodedFrameCache&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The size pictures decoded from now on are converted to (fitted to it
    // with the picture's aspect); cached pictures keep theirs.
    void setOutputSize(int width, int height);

    // The frame shown at `target`: the last picture at or before it in a
    // covered interval, no more than `maximumInterval` before it at the end
    // of the file. None for a target that is not finite or not covered.
    std::optional<DecodedFrameLookup> frameAt(double target, double maximumInterval) const;
    // The picture before (`offset` -1) or after (+1) the one shown at
    // `origin`, across adjacent covered intervals.
    std::shared_ptr<const DecodedFrame> neighbourOf(double origin, int offset, double maximumInterval) const;

    // Decodes the interval of `target` next (a newer demand supersedes an
    // older one still waiting, and abandons one being decoded far from it).
    void demand(double target);
    // Decodes the interval of `target` once the demand is served; false
    // when it is covered or was the last asked for.
    bool prefetch(double target);
    void cancelPrefetch();

    std::int64_t byteLimit() const { return byteLimit_; }
    std::int64_t bytesHeld() const;
    // The most bytes ever held at once.
    std::int64_t peakBytesHeld() const;
    // The file could not be opened as video.
    bool isUnusable() const;
    // Waits until nothing is waiting or being decoded; false at the deadline.
    bool waitUntilIdle(double seconds) const;

    // An interval: pictures in time order from a keyframe up to the next.
    struct Interval {
        double start = 0; // the coverage's start
        double end = 0; // the next keyframe's time, or past the last picture
        bool isComplete = false;
        std::vector<std::shared_ptr<const DecodedFrame>> frames {};
        std::int64_t bytes = 0;
    };

private:
    struct Decoder;

    void run();
    void decodeInterval(Decoder& decoder, double target);
    enum class Room {
        made,
        // The picture is left out; the filling interval starts after it.
        skipped,
        full,
    };
    // Makes room for `bytes` more of a picture at `position` by dropping
    // the pictures at the ends of intervals that are farther from the focus
    // than it; full when the new picture is the farthest.
    Room makeRoom(std::int64_t bytes, Interval* filling, double position);
    // Whether a picture not yet converted would be skipped for room.
    bool isLeftOut(double position, std::int64_t bytes, const Interval* filling) const;
    const Interval* intervalCovering(double target) const;
    bool isCovered(double target) const;

    const std::filesystem::path file_;
    const std::int64_t byteLimit_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Interval>> intervals_;
    std::int64_t bytes_ = 0;
    // Where pictures were last asked for: those farthest from it go first,
    // those after it counting double (a step or a track back needs the
    // earlier ones).
    mutable double focus_ = 0;
    std::int64_t peakBytes_ = 0;
    std::optional<double> demand_;
    std::uint64_t demandSerial_ = 0;
    std::optional<double> prefetch_;
    std::optional<double> lastPrefetch_;
    std::vector<double> failed_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool busy_ = false;
    bool unusable_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace orvan
