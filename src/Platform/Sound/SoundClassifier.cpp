/*
 * Turns recorded sound into shares of speech, tone, noise and silence for each window. A WAV file
 * is first reduced to mono samples, which are then cut into 20 ms frames; each frame is measured
 * for level, flatness and spectral change, and passed to the WebRTC voice detector in two halves.
 * Fifty frames make a full window, whose measures are judged together and handed to the observer
 * before the next window starts. The detector and the last sounding spectrum carry over between
 * windows, so frames must be taken in order.
 */
#include "Platform/Sound/SoundClassifier.hpp"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <variant>

namespace orvan {

namespace {

// Must stay a power of two for fft() and hold a whole frame of 320 samples; at 16 kHz each bin is
// 31.25 Hz wide.
constexpr int fftSize = 512; // a 20 ms frame, zero-padded
constexpr int detectorSamples = SoundClassifier::sampleRate / 100; // the detector takes 10 ms at a time

std::uint32_t little32(const char* bytes)
{
    // Unsigned bytes keep values from 0x80 up from being sign-extended: 80 3E 00 00 gives 0x3E80,
    // which is 16000.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t little16(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint16_t(b[0] | b[1] << 8);
}

// The mono samples of a 16-bit PCM WAV file, or why there are none. A
// writer that stopped before it could fill in the data size leaves a
// placeholder there, so the data runs to the end of the file at most.
std::variant<std::vector<std::int16_t>, std::string> readWAV(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "The audio file “" + file.filename().string() + "” could not be opened.";
    const std::string notPCM = "The audio file is not 16-bit PCM WAV audio at 16 kHz.";
    char header[12];
    if (!in.read(header, 12) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return notPCM;
    // Set once a format chunk has been accepted; a data chunk that comes before it is refused, as
    // its layout is unknown.
    std::optional<int> channels;
    for (;;) {
        char chunk[8];
        if (!in.read(chunk, 8))
            return notPCM;
        const std::uint32_t size = little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16, and the upper limit keeps a false size from
            // causing a huge allocation.
            if (size < 16 || size > 1024)
                return notPCM;
            std::vector<char> format(size);
            if (!in.read(format.data(), size))
                return notPCM;
            const std::uint16_t tag = little16(format.data());
            // The extensible form names its sample format at offset 24.
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 26 && little16(format.data() + 24) == 1);
            const int count = little16(format.data() + 2);
            // More channels than any layout has would only size the read buffer from the header.
            if (!pcm || count < 1 || count > 64 || little32(format.data() + 4) != SoundClassifier::sampleRate
                || little16(format.data() + 14) != 16)
                return notPCM;
            channels = count;
            // RIFF chunks are padded to an even length, and the padding byte is not counted in the
            // size.
            if (size % 2)
                in.ignore(1);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!channels)
                return notPCM;
            std::vector<std::int16_t> mono;
            std::vector<char> block(4096 * 2 * *channels);
            std::uint64_t left = size;
            const std::size_t stride = 2 * std::size_t(*channels);
            while (left >= stride && in) {
                // Whole sample frames only: with stereo (stride 4) and 10 bytes left, 8 are read
                // and the last 2 end the loop.
                const std::size_t want = std::min<std::uint64_t>(block.size(), left - left % stride);
                in.read(block.data(), std::streamsize(want));
                // A truncated file can end inside a sample frame, so the incomplete part is cut
                // off.
                const std::size_t got = std::size_t(in.gcount()) - std::size_t(in.gcount()) % stride;
                for (std::size_t at = 0; at < got; at += stride) {
                    // Even 64 channels at full scale sum to about 2.1 million, well within an int,
                    // and the mean fits 16 bits again.
                    int sum = 0;
                    for (int channel = 0; channel < *channels; ++channel)
                        sum += std::int16_t(little16(block.data() + at + 2 * std::size_t(channel)));
                    mono.push_back(std::int16_t(sum / *channels));
                }
                left -= got;
                if (got < want)
                    break;
            }
            return mono;
        } else {
            // Skipping past the end of the file makes the next header read fail, which ends the
            // loop.
            in.ignore(std::streamsize(size) + (size % 2));
        }
    }
}

// Radix-2 transform in place, without scaling; the number of values must be a power of two.
void fft(std::vector<std::complex<double>>& values)
{
    const std::size_t n = values.size();
    // Puts the values in bit-reversed order, with j counting in mirrored binary: for 8 values,
    // index 1 trades places with 4 and 3 with 6. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Joins neighbouring transforms of half the length into one, doubling until the whole is
    // covered: nine passes for 512 values.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> turn = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const auto a = values[start + k];
                const auto b = values[start + k + length / 2] * turn;
                values[start + k] = a + b;
                values[start + k + length / 2] = a - b;
                turn *= step;
            }
        }
    }
}

// Level, flatness and the normalised magnitude spectrum of one frame.
struct Spectrum {
    double level = 0;
    double flatness = 1;
    // Magnitudes of bins 1 to 256 divided by their sum, so that frames of different loudness can
    // be compared.
    std::vector<double> shape;
};

// Reads frameSamples samples from the pointer, so the caller must make sure that many are there.
Spectrum measure(const std::int16_t* samples)
{
    Spectrum result;
    double energy = 0;
    std::vector<std::complex<double>> values(fftSize);
    for (int i = 0; i < SoundClassifier::frameSamples; ++i) {
        const double sample = samples[i] / 32768.0;
        // Summed before the Hann window is applied, which would otherwise lower the level.
        energy += sample * sample;
        // Fades the frame to zero at both ends; hard edges would smear a tone over many bins and
        // make it look flatter.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (SoundClassifier::frameSamples - 1));
        values[std::size_t(i)] = sample * hann;
    }
    const double rms = std::sqrt(energy / SoundClassifier::frameSamples);
    // An RMS of 0.001 gives -60 dB, exactly silenceLevel. Zero has no logarithm and gets a level
    // below every threshold.
    result.level = rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
    fft(values);
    // Bin 0 is the offset, not sound.
    double logSum = 0, powerSum = 0, magnitudeSum = 0;
    constexpr int bins = fftSize / 2;
    result.shape.resize(bins);
    for (int bin = 1; bin <= bins; ++bin) {
        // The tiny addend keeps the logarithm finite and the magnitude sum above zero when a frame
        // is all zeros.
        const double power = std::norm(values[std::size_t(bin)]) + 1e-20;
        logSum += std::log(power);
        powerSum += power;
        result.shape[std::size_t(bin - 1)] = std::sqrt(power);
        magnitudeSum += std::sqrt(power);
    }
    // Geometric mean over arithmetic mean: equal power in all bins gives 1, while a few dominant
    // bins bring it close to 0.
    result.flatness = std::exp(logSum / bins) / (powerSum / bins);
    for (double& magnitude : result.shape)
        magnitude /= magnitudeSum;
    return result;
}

// Both shapes must have the same length. Each sums to 1, so the differences add up to 2 at most
// and half of that is 0 to 1: {0.5, 0.5, 0} against {0, 0.5, 0.5} gives 0.5.
double shapeChange(const std::vector<double>& before, const std::vector<double>& now)
{
    double distance = 0;
    for (std::size_t bin = 0; bin < now.size(); ++bin)
        distance += std::abs(now[bin] - before[bin]);
    return distance / 2;
}

// The detector of voice, fed 10 ms at a time.
class VoiceDetector {
public:
    VoiceDetector()
        : processing_(webrtc::AudioProcessing::Create())
    {
        // A failure leaves the pointer null, which isAvailable() reports; hasVoice() must not be
        // called then.
        if (processing_ && processing_->voice_detection()->Enable(true) != webrtc::AudioProcessing::kNoError)
            processing_.reset();
    }

    bool isAvailable() const { return processing_ != nullptr; }

    bool hasVoice(const std::int16_t* samples)
    {
        float buffer[detectorSamples];
        for (int i = 0; i < detectorSamples; ++i)
            buffer[i] = float(samples[i] / 32768.0);
        float* channels[] = { buffer };
        // The processed sound overwrites the local buffer and is dropped; only the voice flag
        // matters. A failed call counts as no voice.
        const int result = processing_->ProcessStream(channels, detectorSamples, SoundClassifier::sampleRate,
            webrtc::AudioProcessing::kMono, SoundClassifier::sampleRate, webrtc::AudioProcessing::kMono, channels);
        return result == webrtc::AudioProcessing::kNoError && processing_->voice_detection()->stream_has_voice();
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> processing_;
};

} // namespace

// The same names that classifyWindow() gives, though in another order; a new label has to be added
// in both places.
std::vector<std::string> SoundClassifier::knownClassifications() { return { "noise", "silence", "speech", "tone" }; }

void SoundClassifier::analyze(const std::filesystem::path& file, SoundClassificationObserving& observer)
{
    auto samples = readWAV(file);
    if (const auto* failure = std::get_if<std::string>(&samples)) {
        observer.didFail(*failure);
        return;
    }
    analyzeSamples(std::get<std::vector<std::int16_t>>(samples), observer);
}

void SoundClassifier::analyzeSamples(const std::vector<std::int16_t>& samples, SoundClassificationObserving& observer)
{
    VoiceDetector detector;
    if (!detector.isAvailable()) {
        observer.didFail("The voice detector could not be started.");
        return;
    }
    std::vector<SoundFrameMeasure> window;
    std::vector<double> previousShape;
    double windowStart = 0;
    // Reports the collected frames and moves the start on by their real duration. Only the last
    // window can be short: 30 frames last 0.6 s. When the frames fill the windows exactly, the
    // final call finds nothing and reports nothing.
    const auto finishWindow = [&] {
        if (window.empty())
            return;
        const double duration = double(window.size()) * frameSamples / sampleRate;
        observer.didProduce({ windowStart, duration, classifyWindow(window) });
        windowStart += duration;
        window.clear();
    };
    // A short tail that makes no whole frame is left out.
    for (std::size_t at = 0; at + frameSamples <= samples.size(); at += frameSamples) {
        const Spectrum spectrum = measure(samples.data() + at);
        SoundFrameMeasure frame { spectrum.level, spectrum.flatness, 0, false };
        frame.voiced = detector.hasVoice(samples.data() + at);
        // The call stands to the left of || so that the detector hears the second half even when
        // the first had voice.
        frame.voiced = detector.hasVoice(samples.data() + at + detectorSamples) || frame.voiced;
        // Until a sounding frame has been seen there is nothing to compare with, and the flux
        // stays 0.
        if (!previousShape.empty())
            frame.flux = shapeChange(previousShape, spectrum.shape);
        // Silence has no shape; the next sound is measured against the last one.
        if (frame.level >= silenceLevel)
            previousShape = spectrum.shape;
        window.push_back(frame);
        if (int(window.size()) == windowFrames)
            finishWindow();
    }
    finishWindow();
}

std::vector<SoundClassification> SoundClassifier::classifyWindow(const std::vector<SoundFrameMeasure>& frames)
{
    int silent = 0, voiced = 0, sounding = 0;
    double flatness = 0, flux = 0;
    int fluxCount = 0;
    std::vector<double> levels;
    bool previousSounding = false;
    for (const SoundFrameMeasure& frame : frames) {
        // Written as a negation so that a level that is not a number also counts as silence.
        if (!(frame.level >= silenceLevel)) {
            ++silent;
            previousSounding = false;
            continue;
        }
        ++sounding;
        voiced += frame.voiced ? 1 : 0;
        flatness += frame.flatness;
        // Only changes between adjacent sounding frames count; the jump across a pause would make
        // a steady beeping tone look restless.
        if (previousSounding) {
            flux += frame.flux;
            ++fluxCount;
        }
        previousSounding = true;
        levels.push_back(frame.level);
    }
    int speech = 0, tone = 0, noise = 0;
    if (sounding > 0) {
        const double meanFlatness = flatness / sounding;
        const double meanFlux = fluxCount > 0 ? flux / fluxCount : 0;
        // Decided before the voice flags are looked at, so a tone the detector took for voice is
        // still a tone.
        if (meanFlatness < toneFlatness && meanFlux < toneFlux) {
            tone = sounding;
        } else {
            // The middle of the levels: a few odd frames of steady noise
            // spread as far as a syllable does.
            std::sort(levels.begin(), levels.end());
            // With 50 levels these are the sorted entries 45 and 5; a single level gives a spread
            // of 0 and so no speech.
            const double spread = levels[levels.size() * 9 / 10] - levels[levels.size() / 10];
            speech = spread >= speechLevelSpread ? voiced : 0;
            noise = sounding - speech;
        }
    }
    // Of 50 frames, 10 silent and 40 sounding with enough spread, 30 of them voiced, give speech
    // 0.6, noise 0.2 and silence 0.2. Without frames every share is 0, and the 1 avoids dividing
    // by zero.
    const double total = frames.empty() ? 1 : double(frames.size());
    return {
        { "speech", speech / total },
        { "tone", tone / total },
        { "noise", noise / total },
        { "silence", silent / total },
    };
}

} // namespace orvan
