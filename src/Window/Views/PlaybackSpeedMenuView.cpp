/*
 * Draws and drives a single menu row of speed buttons. The choices are rebuilt from the policy's
 * speeds and the player's current one as the menu is about to show, then the font, first title
 * position and hint colour are taken from the menu's style. Pointer events, and keys caught by an
 * event filter on the menu, meet in one optional focus, from which the highlight and the speed to
 * choose are worked out. The buttons and the speeds share indexes and are rebuilt together.
 */
#include "Window/Views/PlaybackSpeedMenuView.hpp"

#include "Policy/AppPolicy.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cmath>

namespace orvan {

namespace {

// The menu's own way of drawing an item, which it keeps to itself.
struct MenuStyleAccess : QMenu {
    using QMenu::initStyleOption;
};

QStyleOptionMenuItem itemOption(const QMenu& menu, const QAction& action)
{
    QStyleOptionMenuItem option;
    // Named through the derived struct, the protected function is reachable, yet the pointer's
    // type still belongs to QMenu, so it can be called on a plain QMenu.
    const auto initialize = &MenuStyleAccess::initStyleOption;
    (menu.*initialize)(&option, &action);
    option.rect = menu.actionGeometry(const_cast<QAction*>(&action));
    // The item is drawn into an image of its own size, so its place in the menu is dropped.
    option.rect.moveTopLeft(QPoint(0, 0));
    return option;
}

// The option's rectangle must be valid, since it sizes the image; adoptMenuStyle checks that
// before it calls.
QImage drawnItem(const QMenu& menu, const QStyleOptionMenuItem& option)
{
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    menu.style()->drawControl(QStyle::CE_MenuItem, &option, &painter, &menu);
    return image;
}

// Where two drawings of an item differ: the leftmost column, and the colour
// that differs most (a glyph's core), of the first drawing.
struct Difference {
    std::optional<int> firstColumn;
    std::optional<QColor> color;
};

// Both images must have the same size, as the first one's bounds are used to read the two.
// Identical images leave both results empty.
Difference difference(const QImage& with, const QImage& without)
{
    Difference found;
    int strongest = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            // Sums the change over four channels: opaque white against transparent black gives 4 *
            // 255 = 1020. Antialiased edges are blends and so change less than a glyph's core.
            const int change = std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b))
                + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            if (change == 0)
                continue;
            if (!found.firstColumn || x < *found.firstColumn)
                found.firstColumn = x;
            if (change > strongest) {
                strongest = change;
                found.color = QColor::fromRgba(a).toRgb();
                // A translucent pixel still gives a fully opaque colour to draw with.
                if (qAlpha(a) > 0)
                    found.color->setAlpha(255);
            }
        }
    }
    return found;
}

constexpr const char* hintText = "\u2212  +";

// %g drops trailing zeros, so 1.0 reads "1×" and 1.25 reads "1.25×".
QString speedTitle(double speed) { return QString::asprintf("%g\u00d7", speed); }

} // namespace

PlaybackSpeedMenuView::PlaybackSpeedMenuView(QMenu& menu, std::weak_ptr<PlaybackSpeedMenuPlayer> player)
    : menu_(&menu)
    , player_(std::move(player))
{
    setMouseTracking(true);
    // The menu keeps the keyboard focus; the arrows reach the row through the event filter below.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    hintColor_ = palette().color(QPalette::PlaceholderText);
    menu.installEventFilter(this);
    QObject::connect(&menu, &QMenu::aboutToShow, this, [this] {
        // The focus is cleared before the menu shows because showEvent adopts the style only while
        // there is none.
        refreshChoices();
        lastInputWasKey_ = false;
        setFocus(std::nullopt);
        update();
    });
    QObject::connect(&menu, &QMenu::hovered, this, [this](QAction* action) { menuHighlighted(action); });
    refreshChoices();
}

PlaybackSpeedMenuView::~PlaybackSpeedMenuView()
{
    // Done while the row is still whole, so that no menu event reaches it during the rest of its
    // destruction.
    if (menu_)
        menu_->removeEventFilter(this);
}

std::optional<double> PlaybackSpeedMenuView::speed() const
{
    const auto player = player_.lock();
    if (!player)
        return std::nullopt;
    return player->currentSpeed();
}

std::optional<int> PlaybackSpeedMenuView::indexOf(double speed) const
{
    for (std::size_t i = 0; i < speeds_.size(); ++i) {
        // Exact comparison is enough here, since refreshChoices puts the player's own value among
        // the choices. A speed changed since then may match none.
        if (speeds_[i] == speed)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> PlaybackSpeedMenuView::selectedIndex() const
{
    const auto current = speed();
    return current ? indexOf(*current) : std::nullopt;
}

bool PlaybackSpeedMenuView::itemIsEnabled() const { return item_ && item_->isEnabled(); }

// Pointer focus names its own button. Keyboard focus carries no index of its own and follows the
// player's current speed, so the highlight moves only if the player took the change.
std::optional<int> PlaybackSpeedMenuView::highlightedIndex() const
{
    if (!itemIsEnabled() || !focus_)
        return std::nullopt;
    if (focus_->kind == Focus::Kind::pointer)
        return focus_->index;
    return selectedIndex();
}

double PlaybackSpeedMenuView::focusedSpeed() const
{
    if (const auto index = highlightedIndex(); index && *index >= 0 && *index < static_cast<int>(speeds_.size()))
        return speeds_[static_cast<std::size_t>(*index)];
    if (const auto index = selectedIndex())
        return speeds_[static_cast<std::size_t>(*index)];
    // Before the choices have been filled, this falls back to normal speed.
    return speeds_.empty() ? 1 : speeds_.front();
}

void PlaybackSpeedMenuView::selectFocusedSpeed()
{
    if (const auto player = player_.lock())
        player->selectSpeed(focusedSpeed(), speeds_);
}

void PlaybackSpeedMenuView::refreshChoices()
{
    const auto current = speed();
    // With the player gone, the last choices stay as they were.
    if (!current)
        return;
    std::vector<double> choices;
    for (const double each : AppPolicy::Playback::menuSpeeds()) {
        if (std::isfinite(each) && each > 0)
            choices.push_back(each);
    }
    const double s = *current;
    // Adds a current speed the policy does not list, before the first larger one: 1.25 goes
    // between 1 and 1.5, and 3 goes after 2 at the end. The result is ascending as long as the
    // policy's list is.
    if (std::isfinite(s) && s > 0 && std::find(choices.begin(), choices.end(), s) == choices.end()) {
        auto after = std::find_if(choices.begin(), choices.end(), [s](double each) { return each > s; });
        choices.insert(after, s);
    }
    // An unchanged list keeps the focus and the frames already lined up with the menu.
    if (choices == speeds_)
        return;
    speeds_ = std::move(choices);
    // A pointer focus holds an index into the old buttons, which are about to go.
    focus_.reset();
    buttons_.clear();

    font_ = menu_ ? menu_->font() : QApplication::font("QMenu");
    const QFontMetricsF metrics(font_);
    const double height = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()) + 12;
    // Starts at 24 - 7 = 17, so that after its left padding the first title begins at 24.
    double x = fallbackInset - padding;
    for (const double each : speeds_) {
        const QString title = speedTitle(each);
        // A title 20.3 wide gets 21 + 2 * 7 = 35; the frames touch, leaving no gap between
        // buttons.
        const double width = std::ceil(metrics.horizontalAdvance(title)) + 2 * padding;
        buttons_.push_back({ title, QRectF(x, 0, width, height) });
        x += width;
    }
    const QString hint = QString::fromUtf8(hintText);
    const double hintX = x + 12;
    const double hintWidth = std::ceil(metrics.horizontalAdvance(hint));
    const double hintHeight = std::ceil(metrics.height());
    hintFrame_ = QRectF(hintX, std::ceil((height - hintHeight) * 0.5), hintWidth, hintHeight);
    // The 13 on the right is the same margin resizeEvent keeps when it moves the hint.
    size_ = QSize(static_cast<int>(hintX + hintWidth + 13), static_cast<int>(height));
    setMinimumSize(size_);
    updateGeometry();
    update();
}

QSize PlaybackSpeedMenuView::sizeHint() const { return size_; }

// The style draws items as it likes; what the row copies of them is read
// from a drawing of a real item of the menu: where its title starts, and
// the colour of a shortcut's text. Without such an item the row keeps its
// own defaults.
void PlaybackSpeedMenuView::adoptMenuStyle()
{
    if (!menu_)
        return;
    const QAction* titled = nullptr;
    const QAction* withShortcut = nullptr;
    for (const QAction* each : menu_->actions()) {
        // Passes over the row itself and items that may be drawn differently or not at all, such
        // as disabled ones in their greyed colours.
        if (each == item_ || each->isSeparator() || !each->isVisible() || !each->isEnabled() || each->menu())
            continue;
        if (!titled && !each->text().isEmpty())
            titled = each;
        // The active item would show its shortcut in the highlighted colour. For the title above
        // only the position matters, so there the active item will do.
        if (!withShortcut && !each->shortcut().isEmpty() && each != menu_->activeAction())
            withShortcut = each;
    }
    if (titled) {
        QStyleOptionMenuItem option = itemOption(*menu_, *titled);
        if (option.rect.isValid()) {
            QStyleOptionMenuItem blank = option;
            // Menu text holds the title, a tab, then the shortcut. With the shortcut cut here and
            // all text cleared in the other copy, the two drawings differ by the title alone;
            // icons and check marks cancel out.
            option.text = option.text.section(QLatin1Char('\t'), 0, 0);
            blank.text.clear();
            const Difference found = difference(drawnItem(*menu_, option), drawnItem(*menu_, blank));
            // Accepts only a title starting in the left half of the row with room for the padding.
            // A first column of 30 starts the buttons at 30 - 7 = 23.
            if (found.firstColumn && *found.firstColumn > padding && *found.firstColumn < width() / 2.0)
                positionButtons(*found.firstColumn - padding, option.font);
        }
    }
    if (withShortcut) {
        QStyleOptionMenuItem option = itemOption(*menu_, *withShortcut);
        if (option.rect.isValid() && option.text.contains(QLatin1Char('\t'))) {
            QStyleOptionMenuItem bare = option;
            // The title stays in both drawings, so what differs is the shortcut's text.
            bare.text = option.text.section(QLatin1Char('\t'), 0, 0);
            const Difference found = difference(drawnItem(*menu_, option), drawnItem(*menu_, bare));
            if (found.color && *found.color != hintColor_)
                hintColor_ = *found.color;
        }
    }
}

// Lays the buttons edge to edge from the start, remeasuring widths only when the font has changed.
// QRectF's right edge is x plus width, so it serves directly as the next start.
void PlaybackSpeedMenuView::positionButtons(double start, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const bool newFont = font != font_;
    font_ = font;
    double x = start;
    for (Button& each : buttons_) {
        if (newFont)
            each.frame.setWidth(std::ceil(metrics.horizontalAdvance(each.title)) + 2 * padding);
        if (each.frame.x() != x)
            each.frame.moveLeft(x);
        x = each.frame.right();
    }
    update();
}

void PlaybackSpeedMenuView::setFocus(std::optional<Focus> focus)
{
    if (focus == focus_)
        return;
    focus_ = focus;
    update();
}

std::optional<int> PlaybackSpeedMenuView::buttonAt(QPointF point) const
{
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // QRectF counts its edges as inside, so on an edge shared by two buttons the left one
        // wins.
        if (buttons_[i].frame.contains(point))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

void PlaybackSpeedMenuView::hover(QPointF point)
{
    if (!QRectF(rect()).contains(point)) {
        setFocus(std::nullopt);
        return;
    }
    if (const auto index = buttonAt(point)) {
        setFocus(Focus { Focus::Kind::pointer, *index });
        return;
    }
    // The inset and the hint keep a button the pointer left for them.
    if (focus_ && focus_->kind == Focus::Kind::keyboard)
        setFocus(std::nullopt);
}

// The menu reports its highlight for keys and pointer alike. The last input decides between them,
// because the pointer may be resting on the row while the arrows move the highlight.
void PlaybackSpeedMenuView::menuHighlighted(QAction* action)
{
    if (action != item_) {
        setFocus(std::nullopt);
        return;
    }
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    if (!lastInputWasKey_ && isVisible() && QRectF(rect()).contains(pointer)) {
        hover(pointer);
        return;
    }
    setFocus(Focus { Focus::Kind::keyboard });
}

// True means the key is used up; false leaves it to the menu, which has its own use for Left and
// Right.
bool PlaybackSpeedMenuView::handleArrow(const QKeyEvent& event)
{
    constexpr Qt::KeyboardModifiers held
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The keypad modifier is not in the mask, so arrows that carry it count as plain ones.
    if (event.modifiers() & held)
        return false;
    if (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right)
        return false;
    const auto player = player_.lock();
    if (!player || !itemIsEnabled() || speeds_.empty())
        return false;
    const int last = static_cast<int>(speeds_.size()) - 1;
    // Steps from the button under the pointer, else from the current speed, else from the first
    // choice.
    int base = 0;
    if (focus_ && focus_->kind == Focus::Kind::pointer)
        base = focus_->index;
    else if (const auto index = indexOf(player->currentSpeed()))
        base = *index;
    int target = base + (event.key() == Qt::Key_Left ? -1 : +1);
    // With five choices, Right on index 4 gives 5, held to 4. No speed is then asked for if 4 is
    // already current, but the key is still used up.
    target = target < 0 ? 0 : (target > last ? last : target);
    if (indexOf(player->currentSpeed()) != target)
        player->selectSpeed(speeds_[static_cast<std::size_t>(target)], speeds_);
    // From here the highlight follows the player instead of the button the pointer was on.
    if (!focus_ || focus_->kind == Focus::Kind::pointer)
        focus_ = Focus { Focus::Kind::keyboard };
    update();
    return true;
}

void PlaybackSpeedMenuView::press(int index)
{
    if (!itemIsEnabled() || !menu_ || index < 0 || index >= static_cast<int>(buttons_.size()))
        return;
    // The focus has to be set before the trigger, because focusedSpeed reads it to tell which
    // speed was clicked.
    setFocus(Focus { Focus::Kind::pointer, index });
    // Handlers run by the trigger or by a closing popup may destroy the row, so its members are
    // read afterwards only if this is still set.
    const QPointer<PlaybackSpeedMenuView> alive(this);
    item_->trigger();
    // The whole chain closes, the menu bar's menu with its submenus; a
    // popup that defers its close is not waited for.
    for (int depth = 0; depth < 16; ++depth) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    if (alive && menu_ && menu_->isVisible())
        menu_->close();
}

bool PlaybackSpeedMenuView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != menu_)
        return false;
    if (event->type() == QEvent::KeyPress) {
        lastInputWasKey_ = true;
        auto* key = static_cast<QKeyEvent*>(event);
        // Without the test for null, a menu with no active action would equal an item that is not
        // set.
        if (menu_->activeAction() == item_ && item_)
            return handleArrow(*key);
    } else if (event->type() == QEvent::MouseMove) {
        lastInputWasKey_ = false;
    }
    return false;
}

void PlaybackSpeedMenuView::keyPressEvent(QKeyEvent* event)
{
    if (handleArrow(*event))
        return;
    QWidget::keyPressEvent(event);
}

void PlaybackSpeedMenuView::mouseMoveEvent(QMouseEvent* event)
{
    lastInputWasKey_ = false;
    hover(event->position());
    // The menu highlights the row itself as the pointer moves over it.
    event->ignore();
}

void PlaybackSpeedMenuView::mousePressEvent(QMouseEvent* event)
{
    // A press only moves the focus; the speed is chosen on release.
    hover(event->position());
    event->accept();
}

void PlaybackSpeedMenuView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Comes last, since press may destroy the row. A release on the inset or the hint finds no
    // button and leaves the menu open.
    if (const auto index = buttonAt(event->position()))
        press(*index);
}

void PlaybackSpeedMenuView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The pointer's real position decides, so a leave event that comes while it is still over the
    // row keeps the focus.
    if (!QRectF(rect()).contains(mapFromGlobal(QCursor::pos())))
        setFocus(std::nullopt);
}

void PlaybackSpeedMenuView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hint stays at the right end as the menu widens the row.
    hintFrame_.moveLeft(width() - 13 - hintFrame_.width());
    // With a focus set, the buttons must not shift under the pointer or the highlight. The row's
    // width matters here, as it limits where a title may start.
    if (!focus_)
        adoptMenuStyle();
}

void PlaybackSpeedMenuView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A menu reopened at the same size may bring no resize, so the style is read here too.
    if (!focus_)
        adoptMenuStyle();
}

void PlaybackSpeedMenuView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = itemIsEnabled();
    const auto highlighted = highlightedIndex();
    const auto selected = selectedIndex();
    const QPalette colors = menu_ ? menu_->palette() : palette();
    if (highlighted && *highlighted >= 0 && *highlighted < static_cast<int>(buttons_.size()) && menu_) {
        const QRectF frame = buttons_[static_cast<std::size_t>(*highlighted)].frame.adjusted(0, 1, 0, -1);
        QStyleOptionMenuItem panel;
        panel.initFrom(menu_);
        panel.state = QStyle::State_Enabled | QStyle::State_Selected;
        panel.menuItemType = QStyleOptionMenuItem::Normal;
        panel.rect = frame.toAlignedRect();
        panel.palette = colors;
        painter.save();
        // The style paints its selected item over the button's rectangle; the clip rounds the
        // corners, and restoring the painter lifts it before the titles are drawn.
        QPainterPath mask;
        mask.addRoundedRect(frame, cornerRadius_, cornerRadius_);
        painter.setClipPath(mask);
        style()->drawControl(QStyle::CE_MenuItem, &panel, &painter, menu_);
        painter.restore();
    }
    painter.setFont(font_);
    const QFontMetricsF metrics(font_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& each = buttons_[i];
        QColor color = enabled ? colors.color(QPalette::Active, QPalette::Text)
                               : colors.color(QPalette::Disabled, QPalette::Text);
        if (enabled && highlighted == static_cast<int>(i))
            color = colors.color(QPalette::Active, QPalette::HighlightedText);
        painter.setPen(color);
        const double textWidth = metrics.horizontalAdvance(each.title);
        // drawText takes the baseline: in a frame 30 high, with a text height of 18 and an ascent
        // of 14, the top is 15 - 9 = 6 and the baseline 20.
        const QPointF origin(each.frame.center().x() - textWidth * 0.5,
            std::ceil(each.frame.center().y() - metrics.height() * 0.5) + metrics.ascent());
        painter.drawText(origin, each.title);
        if (selected == static_cast<int>(i)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // A dot 3 across, ending 2 above the bottom of the frame: from 25 to 28 when that is
            // 30.
            painter.drawEllipse(QRectF(each.frame.center().x() - 1.5, each.frame.bottom() - 2 - 3, 3, 3));
        }
    }
    painter.setPen(enabled ? hintColor_ : colors.color(QPalette::Disabled, QPalette::Text));
    painter.drawText(hintFrame_, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(hintText));
}

} // namespace orvan
