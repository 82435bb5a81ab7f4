#pragma once

#include "Window/Views/ArrowKeyMenuRow.hpp"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace orvan {

// What the speed row reads and drives: the speed of the window's playback.
class PlaybackSpeedMenuPlayer {
public:
    virtual ~PlaybackSpeedMenuPlayer() = default;
    virtual double currentSpeed() const = 0;
    // Asks for a speed among the row's choices; the playback may refuse.
    virtual void selectSpeed(double speed, const std::vector<double>& choices) = 0;
};

// The "Playback Speed" item's own view: one row of speed buttons and a hint,
// in place of a submenu. A click on a button chooses its speed and closes
// the menus; while the row is highlighted, Left and Right change the speed
// at once and leave the menu open. The row takes the look of the menu it
// sits in from the style: the selected item's panel behind the focused
// button only, its first title in line with the other items' titles, the
// hint in the colour of their shortcuts. It keeps no speed of its own: what
// is marked is read from the player every time. Main thread only.
class PlaybackSpeedMenuView final : public QWidget, public ArrowKeyMenuRow {
public:
    // Where the first title starts before the row has lined itself up with
    // the menu, and the blank space on either side of each title.
    static constexpr double fallbackInset = 24;
    static constexpr double padding = 7;

    // The row watches the menu (its opening, highlight and arrows) and
    // fills its choices at once.
    PlaybackSpeedMenuView(QMenu& menu, std::weak_ptr<PlaybackSpeedMenuPlayer> player);
    ~PlaybackSpeedMenuView() override;

    // The item that shows the row; its enabling is the row's.
    void setItem(QAction* item) { item_ = item; }
    QAction* item() const { return item_; }
    bool hasPlayer() const { return !player_.expired(); }

    bool handleArrow(const QKeyEvent& event) override;
    // The speed the item's action chooses: the focused button's, else the
    // current one's, else the first.
    double focusedSpeed() const;
    const std::vector<double>& speeds() const { return speeds_; }
    // The item's action: asks the player for the focused speed.
    void selectFocusedSpeed();

    // Facts of the row as drawn, in its own coordinates.
    QString buttonTitle(int index) const { return buttons_.at(static_cast<std::size_t>(index)).title; }
    QRectF buttonFrame(int index) const { return buttons_.at(static_cast<std::size_t>(index)).frame; }
    QRectF hintFrame() const { return hintFrame_; }
    QColor hintColor() const { return hintColor_; }
    // The button of the current speed (the dot), and the highlighted one.
    std::optional<int> selectedIndex() const;
    std::optional<int> highlightedIndex() const;

    // The pointer is here: focuses the button under it; outside the row
    // nothing.
    void hover(QPointF point);
    // The button's press: chooses its speed through the item and closes
    // every open menu.
    void press(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Focus {
        enum class Kind { pointer,
            keyboard };
        Kind kind;
        int index = 0;
        bool operator==(const Focus&) const = default;
    };
    struct Button {
        QString title;
        QRectF frame;
    };

    void refreshChoices();
    void adoptMenuStyle();
    void positionButtons(double start, const QFont& font);
    void setFocus(std::optional<Focus> focus);
    void menuHighlighted(QAction* action);
    bool itemIsEnabled() const;
    std::optional<double> speed() const;
    std::optional<int> indexOf(double speed) const;
    std::optional<int> buttonAt(QPointF point) const;

    QPointer<QMenu> menu_;
    std::weak_ptr<PlaybackSpeedMenuPlayer> player_;
    QPointer<QAction> item_;
    std::vector<double> speeds_;
    std::vector<Button> buttons_;
    QFont font_;
    QRectF hintFrame_;
    QColor hintColor_;
    QSize size_;
    double cornerRadius_ = 4;
    std::optional<Focus> focus_;
    // The menu's highlight last moved by a key (the row highlighted by the
    // keyboard, not the pointer).
    bool lastInputWasKey_ = false;
};

} // namespace orvan
