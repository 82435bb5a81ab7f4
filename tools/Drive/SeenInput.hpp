#pragma once

#include <QObject>
#include <QPointF>

#include <set>

namespace orvan::tools {

// What the application's windows have seen of the input, counted where the
// X server's events enter Qt: at a QWindow, before Qt hands them on to
// widgets, shortcuts or popups. A widget's event may travel to its parents;
// the window's arrives once.
class SeenInput final : public QObject {
public:
    int keyPresses = 0;
    int keyReleases = 0;
    int keyRepeats = 0;
    int buttonReleases = 0;
    int wheels = 0;
    int leaves = 0;
    QPointF lastMove { -1, -1 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // By X keycode.
    std::set<quint32> keysDown_;
};

} // namespace orvan::tools
