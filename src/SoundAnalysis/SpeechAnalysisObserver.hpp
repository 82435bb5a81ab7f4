#pragma once

#include "Platform/Sound/SoundClassifier.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

struct SpeechAnalysisClassification {
    std::string identifier;
    double confidence = 0; // 0 to 1

    bool operator==(const SpeechAnalysisClassification&) const = default;
};

struct SpeechAnalysisResult {
    double start = 0; // seconds
    double duration = 0; // seconds
    std::vector<SpeechAnalysisClassification> classifications; // the most confident first, at most 5

    bool operator==(const SpeechAnalysisResult&) const = default;
};

// Collects the classifier's windows while it runs; read once it returns.
class SpeechAnalysisObserver final : public SoundClassificationObserving {
public:
    static constexpr std::size_t keptClassifications = 5;

    void didProduce(const SoundClassificationResult& result) override;
    // A later failure replaces an earlier one.
    void didFail(const std::string& description) override { failure = description; }

    std::vector<SpeechAnalysisResult> results;
    std::optional<std::string> failure;
};

} // namespace orvan
