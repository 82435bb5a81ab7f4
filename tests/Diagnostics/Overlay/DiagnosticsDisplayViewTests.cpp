/*
 * Tests the diagnostics overlay's text, geometry, background opacity and transparency to clicks.
 * Each test passes the fixture's snapshot to show() and then reads the result back from the view,
 * from a rendered image or from the widget under it.
 */
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"
#include "PolicyOverride.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvan::test {
namespace {

class DiagnosticsDisplay : public WithPolicy {
protected:
    PlaybackDiagnosticsSnapshot snapshot { .authoritativePosition = 12.5, .duration = 120 };
};

// The background's alpha as drawn.
int drawnAlpha(DiagnosticsDisplayView& view)
{
    // The image starts fully transparent, so the alpha read back comes from the view alone. Empty
    // render flags leave out child widgets and Qt's own window background.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // A corner of the margin, where no text is.
    return qAlpha(image.pixel(2, 2));
}

TEST_F(DiagnosticsDisplay, TheSameTextIsLaidOutOnceAndTheProgressBecomesTheThirdLine)
{
    DiagnosticsDisplayView view;
    view.show(snapshot, std::nullopt);
    view.show(snapshot, std::nullopt);
    EXPECT_EQ(view.layoutCount(), 1);
    EXPECT_EQ(view.displayedText().toStdString(), snapshot.displayText());

    // Zero is a real progress value, unlike nullopt, so it adds a line: nine become ten and
    // Position moves from index 2 to 3.
    view.show(snapshot, 0);
    EXPECT_EQ(view.layoutCount(), 2);
    const QStringList lines = view.displayedText().split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith("UI: "));
    EXPECT_TRUE(lines[1].startsWith("Internal: "));
    EXPECT_EQ(lines[2], "Automated Diagnostics Progress: 0%");
    EXPECT_TRUE(lines[3].startsWith("Position: "));
}

TEST_F(DiagnosticsDisplay, TheLabelSitsAtTheContentOriginAndTheViewEndsWithIt)
{
    DiagnosticsDisplayView view;
    view.show(snapshot, std::nullopt);
    const QRect label = view.contentFrame();
    EXPECT_EQ(label.topLeft(), QPoint(10, 30));
    // Nine lines of 18 and two to spare.
    EXPECT_EQ(label.height(), 9 * 18 + 2);
    EXPECT_GT(label.width(), 100);
    // The view has no margin to the right or below. Its height is 30 + 164 = 194.
    EXPECT_EQ(view.size(), QSize(label.x() + label.width(), label.y() + label.height()));
}

TEST_F(DiagnosticsDisplay, ANewOpacityAppliesAtTheNextShowEvenForTheSameText)
{
    DiagnosticsDisplayView view;
    view.show(snapshot, std::nullopt);
    // 0.94 * 255 is 239.7, so the tolerance of 1 accepts either way of rounding to a whole alpha.
    EXPECT_NEAR(drawnAlpha(view), 0.94 * 255, 1);
    changePolicy([](auto& policy) { policy.diagnosticsDisplay.backgroundOpacity = 0.5; });
    EXPECT_NEAR(drawnAlpha(view), 0.94 * 255, 1) << "not before the next show";
    view.show(snapshot, std::nullopt);
    // The new opacity was picked up without laying out the same text again.
    EXPECT_EQ(view.layoutCount(), 1);
    EXPECT_NEAR(drawnAlpha(view), 0.5 * 255, 1);
}

// Records the presses that reach it.
class PressCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(DiagnosticsDisplay, AClickOnTheOverlayReachesTheViewUnderIt)
{
    PressCounter root;
    root.resize(640, 360);
    // Owned by root, which deletes it as its child.
    auto* view = new DiagnosticsDisplayView(&root);
    view->show(snapshot, 40);
    view->setVisible(true);
    root.show();
    const QPoint inside(view->contentFrame().center());
    // childAt also passes over hidden widgets, so both must be shown first or the null would prove
    // nothing.
    EXPECT_EQ(root.childAt(inside), nullptr) << "the overlay and its label take no mouse";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), root.mapToGlobal(QPointF(inside)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers straight to the widget it is given, so the target is first looked up by
    // position, as for a real click.
    QWidget* target = root.childAt(inside) ? root.childAt(inside) : &root;
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(root.presses, 1);
}

} // namespace
} // namespace orvan::test
