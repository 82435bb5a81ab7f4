#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"

#include <QWidget>

#include <optional>

namespace orvan {

// The diagnostics overlay: a playback's internals as lines of text on a dark
// panel, with the automated scenario's progress while one runs. Its size
// follows its text; its owner places it. It never takes the mouse.
class DiagnosticsDisplayView final : public QWidget {
public:
    explicit DiagnosticsDisplayView(QWidget* parent = nullptr);

    void show(const PlaybackDiagnosticsSnapshot& snapshot, std::optional<int> automatedProgress);
    // The lines as shown, joined with "\n".
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace orvan
