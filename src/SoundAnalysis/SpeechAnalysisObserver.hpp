#pragma once

#include "Platform/Sound/SoundClassifier.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The classifier's own values: a label with its confidence, and a window's
// labels, of which a report keeps the five most confident.
using SpeechAnalysisClassification = SoundClassification;
using SpeechAnalysisResult = SoundClassificationResult;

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
