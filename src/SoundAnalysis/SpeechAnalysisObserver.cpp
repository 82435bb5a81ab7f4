/*
 * Copies each incoming window, orders its labels by falling confidence and appends the trimmed
 * copy to results, so the windows stay in order of arrival.
 */
#include "SoundAnalysis/SpeechAnalysisObserver.hpp"

#include <algorithm>

namespace orvan {

void SpeechAnalysisObserver::didProduce(const SoundClassificationResult& result)
{
    SpeechAnalysisResult kept = result;
    // Equal confidences keep the classifier's order.
    std::stable_sort(kept.classifications.begin(), kept.classifications.end(),
        [](const auto& a, const auto& b) { return a.confidence > b.confidence; });
    // Without the check, resize would pad a shorter window with default entries.
    if (kept.classifications.size() > keptClassifications)
        kept.classifications.resize(keptClassifications);
    results.push_back(std::move(kept));
}

} // namespace orvan
