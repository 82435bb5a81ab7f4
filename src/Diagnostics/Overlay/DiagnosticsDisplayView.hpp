#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace orvan {

// The diagnostics overlay: a playback's internals as lines of white text on
// black, with the automated scenario's progress while one runs. The content
// origin is its left and top margin; its size ends where the text does. Its
// owner places it. It never takes the mouse, so clicks and scrolls reach the
// video under it.
class DiagnosticsDisplayView final : public QWidget {
public:
    explicit DiagnosticsDisplayView(QWidget* parent = nullptr);

    // Lays the text out again only when it differs from what is shown; the
    // background's opacity is read from the policy every time.
    void show(const PlaybackDiagnosticsSnapshot& snapshot, std::optional<int> automatedProgress);
    // The lines last laid out, joined with "\n"; empty at first.
    const QString& displayedText() const { return displayedText_; }
    // The label's frame.
    QRect contentFrame() const;
    // How many times the text was laid out.
    int layoutCount() const { return layoutCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Label;

    Label* label_;
    QString displayedText_;
    double backgroundOpacity_ = 0;
    int layoutCount_ = 0;
};

} // namespace orvan
