/*
 * Draws the window's title, places the buttons and the menu bar, and turns pointer events into
 * window moves and zoom requests. A left press is only stored in pressGlobal_; once the pointer
 * has travelled far enough the press goes to the mover, and dragging_ then routes further moves to
 * it until the release. An event filter on the window and the menu bar reports changes of title
 * and of layout, which keeps the painted title and the menu bar's width current.
 */
#include "Window/Chrome/TitleStrip.hpp"

#include "Window/Chrome/WindowMover.hpp"
#include "Window/Views/HUD/HUDForegroundShadow.hpp"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvan {

namespace {

// What the buttons take on the right; the title keeps as much free on each
// side (or the menu bar's width, when wider), so it stays centred.
constexpr int buttonsWidth = 3 * TitleStrip::buttonSize;
constexpr int glyphSize = 10;

} // namespace

TitleStripButton::TitleStripButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , kind_(kind)
{
    // A click on a button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(TitleStrip::buttonSize, TitleStrip::buttonSize);
}

void TitleStripButton::enterEvent(QEnterEvent* event)
{
    // The highlight is drawn from underMouse, so entering and leaving both need a repaint.
    QAbstractButton::enterEvent(event);
    update();
}

void TitleStripButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void TitleStripButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setPen(Qt::NoPen);
        // The disc is twice as strong while pressed as while hovered; its inset of 4 leaves 20 of
        // the button's 28 pixels.
        painter.setBrush(QColor::fromRgbF(1, 1, 1, isDown() ? 0.3f : 0.15f));
        painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    }
    const QPointF centre = QRectF(rect()).center();
    const double half = glyphSize / 2.0;
    QPainterPath glyph;
    switch (kind_) {
    case Kind::minimise:
        glyph.moveTo(centre.x() - half, centre.y());
        glyph.lineTo(centre.x() + half, centre.y());
        break;
    case Kind::zoom:
        // In a 28-pixel button the centre is 14, so the square runs from 9.5 to 18.5, half a pixel
        // inside the 9 to 19 span of the other two glyphs.
        glyph.addRect(QRectF(centre.x() - half + 0.5, centre.y() - half + 0.5, glyphSize - 1, glyphSize - 1));
        break;
    case Kind::close:
        glyph.moveTo(centre.x() - half, centre.y() - half);
        glyph.lineTo(centre.x() + half, centre.y() + half);
        glyph.moveTo(centre.x() + half, centre.y() - half);
        glyph.lineTo(centre.x() - half, centre.y() + half);
        break;
    }
    const HUDShadow shadow = HUDForegroundShadow::make();
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    painter.setBrush(Qt::NoBrush);
    // The shadow is the same path drawn first with a wider pen, so it shows around the white
    // stroke as well as on its offset side.
    painter.setPen(QPen(shadow.color, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(glyph.translated(shadow.offset));
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(glyph);
}

TitleStrip::TitleStrip(QWidget& window, WindowMover& mover)
    : QWidget(&window)
    , window_(window)
    , mover_(mover)
    , minimise_(new TitleStripButton(TitleStripButton::Kind::minimise, this))
    , zoom_(new TitleStripButton(TitleStripButton::Kind::zoom, this))
    , close_(new TitleStripButton(TitleStripButton::Kind::close, this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    QObject::connect(minimise_, &QAbstractButton::clicked, this, [this] { window_.showMinimized(); });
    QObject::connect(zoom_, &QAbstractButton::clicked, this, [this] { requestZoom(); });
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] { window_.close(); });
    window.installEventFilter(this);
}

void TitleStrip::setZoomEnabled(bool enabled)
{
    zoom_->setEnabled(enabled);
}

bool TitleStrip::isZoomEnabled() const
{
    return zoom_->isEnabled();
}

void TitleStrip::requestZoom()
{
    // A double click does not pass through the zoom button, so its disabled state has to be
    // checked here.
    if (isZoomEnabled() && onZoomRequested)
        onZoomRequested();
}

bool TitleStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::WindowTitleChange)
        update(titleRect());
    // A layout request can mean that the menu bar's size hint has changed, so its width is taken
    // again.
    if (watched == menuBar_ && event->type() == QEvent::LayoutRequest)
        layoutButtons();
    // The strip only listens; returning false lets the watched widget handle the event itself.
    return false;
}

void TitleStrip::setMenuBar(QWidget* menuBar)
{
    menuBar_ = menuBar;
    if (menuBar_) {
        // Changing the parent hides a widget, hence the show below. Null is accepted and leaves
        // the title only the buttons to keep clear of.
        menuBar_->setParent(this);
        menuBar_->installEventFilter(this);
        menuBar_->show();
    }
    layoutButtons();
    update();
}

int TitleStrip::menuBarWidth() const
{
    // Asks for visibility relative to the strip, so the menu bar counts even before the window is
    // shown.
    return menuBar_ && menuBar_->isVisibleTo(this) ? menuBar_->width() : 0;
}

// Centred on the window while the title fits between the menu bar and the
// buttons that way; else in all the room between them.
QRect TitleStrip::titleRect() const
{
    // In a strip 800 wide with a menu bar of 200 and buttons taking 84, the centred box keeps 200
    // free on each side and is 400 wide. A title of 500 does not fit there and gets the room from
    // 200 to 716, which is 516 wide.
    const int menuWidth = menuBarWidth();
    const int side = std::max(buttonsWidth, menuWidth);
    const QRect centred = rect().adjusted(side, 0, -side, 0);
    if (centred.width() >= fontMetrics().horizontalAdvance(window_.windowTitle()))
        return centred;
    return rect().adjusted(menuWidth, 0, -buttonsWidth, 0);
}

QString TitleStrip::displayedTitle() const
{
    // A very narrow strip can give the box a negative width, which is held to 0 for the elision.
    return fontMetrics().elidedText(window_.windowTitle(), Qt::ElideMiddle, std::max(0, titleRect().width()));
}

void TitleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString title = displayedTitle();
    if (title.isEmpty())
        return;
    const QRect box = titleRect();
    const QFont titleFont = font();
    // The font and pen are set inside the callback because it draws with the painter it is handed,
    // not with the outer one.
    titleDrawing_.draw(painter, box, title, HUDForegroundShadow::make(), [&](QPainter& inner) {
        inner.setFont(titleFont);
        inner.setPen(Qt::white);
        inner.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, title);
    });
}

void TitleStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TitleStrip::layoutButtons()
{
    if (menuBar_) {
        // As wide as its titles need, within the room the buttons leave.
        const int room = std::max(0, width() - buttonsWidth);
        menuBar_->setGeometry(0, 0, std::min(menuBar_->sizeHint().width(), room), height());
    }
    // Placed from the right edge inwards: at a width of 800, close lies at 772, zoom at 744 and
    // minimise at 716.
    int x = width() - buttonSize;
    for (TitleStripButton* button : { close_, zoom_, minimise_ }) {
        button->move(x, (height() - buttonSize) / 2);
        x -= buttonSize;
    }
}

void TitleStrip::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget.
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    pressGlobal_ = event->globalPosition();
    dragging_ = false;
}

void TitleStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    // With no press stored, moving the pointer during the second click cannot start a drag.
    pressGlobal_.reset();
    requestZoom();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        mover_.follow(event->globalPosition());
        return;
    }
    // The travel is the sum of both axes: with a drag distance of 10, a move by (6, 4) is enough.
    if (!pressGlobal_ || (event->globalPosition() - *pressGlobal_).manhattanLength() < QApplication::startDragDistance())
        return;
    // The mover gets the original press, so the travel made before the drag began is not lost. The
    // press is cleared even when start refuses, so one press makes at most one attempt.
    dragging_ = mover_.start(*pressGlobal_, event->globalPosition());
    pressGlobal_.reset();
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    if (dragging_)
        mover_.end();
    dragging_ = false;
    pressGlobal_.reset();
}

} // namespace orvan
