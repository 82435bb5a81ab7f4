#pragma once

class QWidget;

namespace orvan {

class PlaybackControlling;

// The speech analysis of the selected audio track.
class SpeechAnalysisCoordinating {
public:
    virtual ~SpeechAnalysisCoordinating() = default;

    virtual bool isAnalyzing() const = 0;
    // Starts an analysis of the playback's file and returns at once; the
    // report is revealed, or a failure shown over the window, later. Does
    // nothing while one runs, or without a file or a selected audio track.
    virtual void analyze(PlaybackControlling& playback, QWidget* window) = 0;
};

} // namespace orvan
