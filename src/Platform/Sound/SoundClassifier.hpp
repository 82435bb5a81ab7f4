#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan {

// One label of a stretch of sound and how much of the stretch it covers.
struct SoundClassification {
    std::string identifier;
    double confidence = 0; // 0 to 1

    bool operator==(const SoundClassification&) const = default;
};

// The labels of one window of the file, in the classifier's own order.
struct SoundClassificationResult {
    double start = 0; // seconds
    double duration = 0; // seconds
    std::vector<SoundClassification> classifications;

    bool operator==(const SoundClassificationResult&) const = default;
};

// Receives a classifier's windows as they are classified, and its failure.
class SoundClassificationObserving {
public:
    virtual ~SoundClassificationObserving() = default;

    virtual void didProduce(const SoundClassificationResult& result) = 0;
    virtual void didFail(const std::string& description) = 0;
};

// Measures of one short frame of sound, on which the labels are decided.
struct SoundFrameMeasure {
    double level = 0; // dBFS of the frame's RMS; -inf for digital silence
    double flatness = 1; // spectral flatness, 0 (a pure tone) to 1 (white noise)
    double flux = 0; // how much the spectrum's shape changed from the frame before, 0 to 1
    bool voiced = false; // what the voice detector said
};

// Labels sound as speech, tone, noise or silence in windows of about a
// second. A voice detector alone calls any loud steady sound voice, so its
// verdict stands only where the level moves as speech does; steady sound
// with a line spectrum is tone, whatever the detector says.
//
// Reads 16-bit PCM WAV files at 16 kHz (several channels are mixed down).
class SoundClassifier final {
public:
    static constexpr const char* name = "Orvan voice and tonality classifier, version 1";
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = 320; // 20 ms
    static constexpr int windowFrames = 50; // 1 s

    // Frames quieter than this are silence.
    static constexpr double silenceLevel = -60;
    // A window whose sounding frames are this flat and this steady is tone.
    static constexpr double toneFlatness = 0.01;
    static constexpr double toneFlux = 0.05;
    // Speech rises and falls by syllables; steady noise does not: the
    // levels of a window's sounding frames, from the tenth to the ninetieth
    // percentile, span at least this many dB where speech is.
    static constexpr double speechLevelSpread = 9;

    // In ascending order.
    static std::vector<std::string> knownClassifications();

    // Classifies the whole file, window by window, before it returns; the
    // observer's calls arrive during this call. A file that cannot be read
    // is reported through didFail.
    static void analyze(const std::filesystem::path& file, SoundClassificationObserving& observer);

    // Classifies mono samples at sampleRate, as analyze does a file.
    static void analyzeSamples(const std::vector<std::int16_t>& samples, SoundClassificationObserving& observer);

    // The labels of one window's frames: "speech", "tone", "noise" and
    // "silence", in that order, each the share of the window's frames.
    static std::vector<SoundClassification> classifyWindow(const std::vector<SoundFrameMeasure>& frames);
};

} // namespace orvan
