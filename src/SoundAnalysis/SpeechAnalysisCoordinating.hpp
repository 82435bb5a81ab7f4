#pragma once

namespace orvan {

// The speech analysis of the selected audio track.
class SpeechAnalysisCoordinating {
public:
    virtual ~SpeechAnalysisCoordinating() = default;

    virtual bool isAnalyzing() const = 0;
};

} // namespace orvan
