// While a menu with a row of its own is open, the highlighted row is offered
// each key press first; what it does not take reaches the menu unchanged.
#include "Application/Shell/PlayerApplication.hpp"
#include "Window/Views/ArrowKeyMenuRow.hpp"

#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Takes the bare left and right arrows, as the speed row does.
class ArrowRow final : public QWidget, public ArrowKeyMenuRow {
public:
    bool handleArrow(const QKeyEvent& event) override
    {
        offered.push_back(event.key());
        return (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) && event.modifiers() == Qt::NoModifier;
    }
    std::vector<int> offered;
};

TEST(TrackedMenuArrowRouting, TheHighlightedRowTakesItsArrowsBeforeTheMenu)
{
    TrackedMenuArrowRouting routing;
    qApp->installEventFilter(&routing);
    QMenu menu;
    menu.addAction(QStringLiteral("Play"));
    auto* row = new ArrowRow;
    row->setMinimumSize(120, 24);
    auto* speed = new QWidgetAction(&menu);
    speed->setDefaultWidget(row);
    menu.addAction(speed);
    QAction* after = menu.addAction(QStringLiteral("Back 5s"));
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    // Not tracked: the row is not asked.
    menu.setActiveAction(speed);
    QTest::keyClick(&menu, Qt::Key_Left);
    EXPECT_TRUE(row->offered.empty());

    routing.trackedPlayerMenu = &menu;
    menu.setActiveAction(speed);
    QTest::keyClick(&menu, Qt::Key_Right);
    EXPECT_EQ(row->offered, (std::vector<int> { Qt::Key_Right }));
    EXPECT_EQ(menu.activeAction(), speed);
    // Another key goes on to the menu, which moves its highlight.
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(row->offered.back(), Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), after);
    // Another row highlighted: nothing is offered.
    const auto offered = row->offered.size();
    QTest::keyClick(&menu, Qt::Key_Left);
    EXPECT_EQ(row->offered.size(), offered);
    qApp->removeEventFilter(&routing);
}

} // namespace
} // namespace orvan
