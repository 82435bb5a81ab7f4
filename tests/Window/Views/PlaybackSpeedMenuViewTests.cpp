// The speed row in a real menu on the offscreen platform: its choices, the
// arrows that change the speed without closing the menu, the pointer's
// highlight, a click that chooses and closes, and its place in the menu's look.
#include "Window/Views/PlaybackSpeedMenuView.hpp"

#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Stands in for the player and keeps a record of the speeds the row asked for, so a test can check
// the requests as well as the resulting speed.
class SpeedPlayer final : public PlaybackSpeedMenuPlayer {
public:
    double currentSpeed() const override { return speed; }
    void selectSpeed(double chosen, const std::vector<double>&) override
    {
        // Every request is noted, including one for the speed already set, which the speed alone
        // would not reveal.
        asked.push_back(chosen);
        if (!refuses)
            speed = chosen;
    }
    double speed = 1;
    bool refuses = false;
    std::vector<double> asked;
};

// Builds a menu of three items with the speed row in the middle, so the keyboard can enter the row
// from above and leave it below. A test calls make before any other helper, since the pointers are
// null until then.
class SpeedRow : public ::testing::Test {
protected:
    // The speed is set before the row is built, because the row takes its buttons from the
    // player's current speed at that moment.
    void make(double speed)
    {
        player->speed = speed;
        menu = std::make_unique<QMenu>();
        play = menu->addAction(QStringLiteral("Play"));
        play->setShortcut(QKeySequence(Qt::Key_K));
        item = new QWidgetAction(menu.get());
        row = new PlaybackSpeedMenuView(*menu, player);
        // The row needs to know its own action, whose enabled state decides whether it takes
        // arrows.
        row->setItem(item);
        // The action takes ownership of the row, and the menu owns the action. The raw pointers in
        // this fixture are valid only as long as the menu.
        item->setDefaultWidget(row);
        menu->addAction(item);
        // Triggering the item chooses whichever speed is focused. The item is also the
        // connection's context, so the connection ends with it.
        QObject::connect(item, &QAction::triggered, item, [this] { row->selectFocusedSpeed(); });
        after = menu->addAction(QStringLiteral("Back 5s"));
    }
    void open()
    {
        // popup returns at once, unlike exec, so the test can go on to send keys and clicks to the
        // open menu.
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < row->speeds().size(); ++i)
            shown.push_back(row->buttonTitle(static_cast<int>(i)).toStdString());
        return shown;
    }
    // Hands a key straight to the row without opening the menu. The result tells whether the row
    // used the key, not whether the speed changed.
    bool arrow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        return row->handleArrow(press);
    }

    // Declared before the menu, so it outlives the row. The fixture's pointer is the only owner,
    // which lets a test take the player away.
    std::shared_ptr<SpeedPlayer> player = std::make_shared<SpeedPlayer>();
    std::unique_ptr<QMenu> menu;
    QAction* play = nullptr;
    QWidgetAction* item = nullptr;
    QAction* after = nullptr;
    PlaybackSpeedMenuView* row = nullptr;
};

// The five fixed choices are joined by the current speed when it is not one of them, sorted into
// its place: 1.1 goes between 1 and 1.25 and gets index 1.
TEST_F(SpeedRow, AnUnusualSpeedHasItsOwnButtonInOrderUntilItIsLeft)
{
    make(1.1);
    EXPECT_EQ(titles(), (std::vector<std::string> { "1×", "1.1×", "1.25×", "1.5×", "1.75×", "2×" }));
    EXPECT_EQ(row->selectedIndex(), 1);
    player->speed = 1.5;
    // The choices are rebuilt when the menu is about to show. Emitting the signal by hand does
    // this without a window, and 1.1 disappears because it is no longer current.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(titles(), (std::vector<std::string> { "1×", "1.25×", "1.5×", "1.75×", "2×" }));
    EXPECT_EQ(row->selectedIndex(), 2);

    player->speed = 3;
    Q_EMIT menu->aboutToShow();
    // 3 is above every fixed choice, so its button comes last and makes six.
    EXPECT_EQ(titles().back(), "3×");
    EXPECT_EQ(titles().size(), 6u);
    // The buttons follow each other from the inset, the hint after them.
    EXPECT_EQ(row->buttonFrame(0).left(), PlaybackSpeedMenuView::fallbackInset - PlaybackSpeedMenuView::padding);
    // The frames are QRectF, whose right edge is left plus width, so neighbouring buttons share an
    // edge exactly.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(row->buttonFrame(i).left(), row->buttonFrame(i - 1).right());
    EXPECT_GE(row->hintFrame().left(), row->buttonFrame(5).right() + 12);
}

// The result of an arrow has two sides: whether the key is consumed and whether the speed changes.
// Only a bare Left or Right on an enabled item is consumed.
TEST_F(SpeedRow, TheArrowsStepThroughTheChoicesWithoutWrappingAndOnlyBare)
{
    make(1.75);
    EXPECT_TRUE(arrow(Qt::Key_Right));
    EXPECT_EQ(player->speed, 2);
    EXPECT_EQ(row->highlightedIndex(), 4) << "the keyboard marks the current speed";
    // At the last button the key is still used, and the speed stays.
    player->asked.clear();
    EXPECT_TRUE(arrow(Qt::Key_Right));
    // The speed alone cannot prove this, because asking for 2 again would also leave it at 2.
    EXPECT_TRUE(player->asked.empty());
    EXPECT_EQ(player->speed, 2);
    EXPECT_EQ(row->highlightedIndex(), 4);
    EXPECT_FALSE(arrow(Qt::Key_Left, Qt::AltModifier));
    EXPECT_FALSE(arrow(Qt::Key_Up));
    EXPECT_EQ(player->speed, 2);
    EXPECT_TRUE(arrow(Qt::Key_Left));
    EXPECT_EQ(player->speed, 1.75);
    EXPECT_EQ(row->highlightedIndex(), 3);

    // A disabled item takes no arrow.
    item->setEnabled(false);
    EXPECT_FALSE(arrow(Qt::Key_Left));
    // Disabling the item also removes the highlight that the keyboard had set.
    EXPECT_EQ(row->highlightedIndex(), std::nullopt);
}

// The highlighted button is the focused speed, and the player's own speed is only the fallback
// when nothing is highlighted.
TEST_F(SpeedRow, ThePointerHighlightStaysOverTheHintAndGoesOutsideTheRow)
{
    make(1);
    row->hover(row->buttonFrame(2).center());
    EXPECT_EQ(row->highlightedIndex(), 2);
    // Pointing changes the focus only; the player is still at 1.
    EXPECT_EQ(row->focusedSpeed(), 1.5);
    row->hover(row->hintFrame().center());
    EXPECT_EQ(row->highlightedIndex(), 2);
    // Arrows go on from the pointer's button.
    EXPECT_TRUE(arrow(Qt::Key_Right));
    // The step is from 1.5, the pointer's button, to 1.75. Counted from the player's speed of 1 it
    // would have been 1.25.
    EXPECT_EQ(player->speed, 1.75);
    row->hover(QPointF(-5, 5));
    EXPECT_EQ(row->highlightedIndex(), std::nullopt);
    EXPECT_EQ(row->focusedSpeed(), 1.75) << "the current speed";
}

// Keys are sent to the menu here, not to the row, so this covers the way they reach the row. A
// menu would normally use Left and Right for itself.
TEST_F(SpeedRow, DownHighlightsTheRowWhoseArrowsChangeTheSpeedWhileTheMenuStaysOpen)
{
    make(1);
    open();
    menu->setActiveAction(play);
    QTest::keyClick(menu.get(), Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), item);
    EXPECT_EQ(row->highlightedIndex(), 0) << "the keyboard marks the current speed";
    QTest::keyClick(menu.get(), Qt::Key_Right);
    EXPECT_EQ(player->speed, 1.25);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->activeAction(), item);
    EXPECT_EQ(row->highlightedIndex(), 1);
    // The choices are not rebuilt while the menu is open.
    player->speed = 1.1;
    // 1.1 is not among the five choices. The arrow must cope with that and must not add a button
    // under the user's hand.
    QTest::keyClick(menu.get(), Qt::Key_Left);
    EXPECT_EQ(row->speeds().size(), 5u);
    // The row leaves Up and Down to the menu, so Down moves on to the next item.
    QTest::keyClick(menu.get(), Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), after);
    menu->close();
}

TEST_F(SpeedRow, AClickChoosesItsSpeedAndClosesTheMenuUnlessTheItemIsDisabled)
{
    make(1);
    open();
    // Button 3 is 1.75. The click goes to the row in the row's own coordinates, the ones its
    // button frames use.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->buttonFrame(3).center().toPoint());
    EXPECT_EQ(player->speed, 1.75);
    EXPECT_FALSE(menu->isVisible());

    // With the item disabled, a click on 1.25 must leave the speed at 1.75. Whether the menu
    // closes is not checked, so it is closed by hand.
    item->setEnabled(false);
    open();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->buttonFrame(1).center().toPoint());
    EXPECT_EQ(player->speed, 1.75);
    menu->close();
}

// The row does not keep its player alive. After the player is gone it has no selection, and
// showing the menu leaves the buttons as they were: still six, with 1.1 among them.
TEST_F(SpeedRow, WithoutItsPlayerTheRowKeepsItsButtonsAndTakesNoArrow)
{
    make(1.1);
    player.reset();
    EXPECT_FALSE(row->hasPlayer());
    EXPECT_EQ(row->selectedIndex(), std::nullopt);
    EXPECT_FALSE(arrow(Qt::Key_Right));
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(row->speeds().size(), 6u);
}

// The first button's title starts where the other items' titles start, and
// the row is a line of the menu's font and 12 points high.
TEST_F(SpeedRow, TheFirstTitleLinesUpWithTheItemsTitles)
{
    make(1);
    open();
    const QImage drawn = menu->grab().toImage();
    // Finds the leftmost column that holds text by scanning column by column. The background is
    // sampled one pixel below the area's top edge, clear of the letters.
    const auto firstInk = [&](QRect area) {
        const QRgb background = drawn.pixel(area.center().x(), area.top() + 1);
        // Past the menu's frame.
        for (int x = area.left() + 4; x < area.right(); ++x) {
            // Clear of the frame below the last item.
            for (int y = area.top() + 2; y <= area.bottom() - 2; ++y) {
                const QRgb pixel = drawn.pixel(x, y);
                // Grey values run from 0 to 255. A difference above 60 ignores faint edges and
                // shading and reacts to the letters themselves.
                if (std::abs(qGray(pixel) - qGray(background)) > 60)
                    return x;
            }
        }
        // Means no text was found. It cannot pass as a start position: the first check needs a
        // value above 0, and the second one close to it.
        return -1;
    };
    const int titleStart = firstInk(menu->actionGeometry(after));
    const QRect rowArea = menu->actionGeometry(item);
    // Only the left half of the row is scanned, which is enough to find the first button's title.
    const int speedStart = firstInk(QRect(rowArea.left(), rowArea.top(), rowArea.width() / 2, rowArea.height()));
    ASSERT_GT(titleStart, 0);
    // Different letters begin at slightly different distances from their origin, so two pixels are
    // allowed.
    EXPECT_NEAR(speedStart, titleStart, 2);
    const QFontMetricsF metrics(menu->font());
    // The line height is rounded up before the 12 is added: a font height of 14.1 gives 15 + 12 =
    // 27.
    EXPECT_EQ(row->height(), static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()) + 12));
    menu->close();
}

} // namespace
} // namespace orvan
