#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace orvan::test {

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    int count = 0;

    // The widget and every widget inside it.
    void watchTree(QWidget& widget)
    {
        widget.installEventFilter(this);
        for (QWidget* child : widget.findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace orvan::test
