#pragma once

#include <QColor>
#include <QWidget>

namespace orvan {

// The translucent tint over the whole window while a file it takes is
// dragged over it. It never takes the mouse, and its colour (the system's
// highlight at the policy's drag overlay alpha) is fixed when it is made.
class FileDragOverlayView final : public QWidget {
public:
    explicit FileDragOverlayView(QWidget* parent);

    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

} // namespace orvan
