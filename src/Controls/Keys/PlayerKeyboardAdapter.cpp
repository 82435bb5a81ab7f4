#include "Controls/Keys/PlayerKeyboardAdapter.hpp"

#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Platform/Input/DetectableAutoRepeat.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace orvan {

namespace {

bool withCommand(KeyModifierFlags modifiers) { return contains(modifiers, KeyModifierFlags::command); }

// The server sends a repeat's release and press at the same moment, but
// Qt's reader of the X connection may hand them to the main loop in two
// turns, a few milliseconds apart: a release is held back that long after
// the queue is drained, which no one holding a key notices.
constexpr double heldReleaseGrace = 0.03;

} // namespace

PlayerKeyboardAdapter::PlayerKeyboardAdapter(std::function<PlayerKeyBindingRouter&()> router,
    PlayerKeyBindingHost& player, Scheduler& scheduler, PlayerKeyEventReceiving* receiver)
    : router_(std::move(router))
    , player_(player)
    , scheduler_(scheduler)
    , receiver_(receiver)
    , usesScanCodes_(QGuiApplication::platformName() == QLatin1String("xcb"))
    // A server that sends no release before a repeat needs no release held
    // back: each goes to the router at once.
    , holdsBackReleases_(!DetectableAutoRepeat::enable())
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &PlayerKeyboardAdapter::queueDrained);
    qApp->installEventFilter(this);
}

PlayerKeyboardAdapter::~PlayerKeyboardAdapter() { qApp->removeEventFilter(this); }

// A popup takes the keyboard, and with it the release of a held key.
bool PlayerKeyboardAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->windowType() == Qt::Popup)
            cancelAll();
    }
    return false;
}

bool PlayerKeyboardAdapter::handleKeyEvent(QKeyEvent& event)
{
    switch (event.type()) {
    case QEvent::ShortcutOverride:
        if (!shortcutOverride(event))
            return false;
        event.accept();
        return true;
    case QEvent::KeyPress:
        return press(event);
    case QEvent::KeyRelease:
        return release(event);
    default:
        return false;
    }
}

bool PlayerKeyboardAdapter::shortcutOverride(const QKeyEvent& event) const
{
    const auto key = KeyCodes::event(event, usesScanCodes_);
    if (!key)
        return false;
    if (receiver_)
        return receiver_->takesShortcutOverride(*key);
    return !withCommand(key->modifiers) && PlayerKeyBindings::binding(key->keyCode);
}

bool PlayerKeyboardAdapter::keyDown(const PlatformKeyEvent& event)
{
    if (receiver_)
        return receiver_->keyDown(event);
    if (withCommand(event.modifiers))
        return false;
    return router_().keyDown(event, player_);
}

bool PlayerKeyboardAdapter::keyUp(const PlatformKeyEvent& event)
{
    return receiver_ ? receiver_->keyUp(event) : router_().keyUp(event, player_);
}

// A modifier key's own event does not count it among its modifiers.
bool PlayerKeyboardAdapter::modifierKey(const QKeyEvent& event, KeyModifierFlags modifier)
{
    deliverHeldRelease();
    const KeyModifierFlags others = KeyCodes::modifierFlags(event.modifiers()) & ~modifier;
    router_().modifiersChanged(event.type() == QEvent::KeyPress ? others | modifier : others, player_);
    return false;
}

bool PlayerKeyboardAdapter::press(const QKeyEvent& event)
{
    if (const KeyModifierFlags modifier = KeyCodes::modifierOfKey(event.key()); modifier != KeyModifierFlags::none)
        return modifierKey(event, modifier);
    const auto key = KeyCodes::event(event, usesScanCodes_);
    if (heldRelease_ && key && heldRelease_->event.keyCode == key->keyCode
        && heldRelease_->timestamp == event.timestamp()) {
        // The server's repeat: the key never went up, and the press is its
        // repeat (the key is still down).
        heldRelease_.reset();
        heldReleaseTimer_.cancel();
    }
    deliverHeldRelease();
    if (!key)
        return false;
    PlatformKeyEvent routed = *key;
    routed.isARepeat = routed.isARepeat || down_.contains(routed.keyCode);
    down_.insert(routed.keyCode);
    return keyDown(routed);
}

bool PlayerKeyboardAdapter::release(const QKeyEvent& event)
{
    if (const KeyModifierFlags modifier = KeyCodes::modifierOfKey(event.key()); modifier != KeyModifierFlags::none)
        return modifierKey(event, modifier);
    const auto key = KeyCodes::event(event, usesScanCodes_);
    if (!key)
        return false;
    const bool isDown = down_.contains(key->keyCode);
    // Qt paired it with the repeat's press.
    if (key->isARepeat)
        return isDown;
    deliverHeldRelease();
    if (!isDown || !holdsBackReleases_) {
        down_.erase(key->keyCode);
        return keyUp(*key);
    }
    heldRelease_ = HeldRelease { *key, event.timestamp() };
    heldReleaseTimer_.cancel();
    // As the router answers a release: consumed for a key it may hold.
    const PlayerKeyBinding* binding = PlayerKeyBindings::binding(key->keyCode);
    return binding && binding->group;
}

void PlayerKeyboardAdapter::queueDrained()
{
    if (heldRelease_ && !heldReleaseTimer_.isActive())
        heldReleaseTimer_ = scheduler_.after(heldReleaseGrace, [this] { deliverHeldRelease(); });
}

void PlayerKeyboardAdapter::deliverHeldRelease()
{
    heldReleaseTimer_.cancel();
    if (!heldRelease_)
        return;
    const PlatformKeyEvent released = heldRelease_->event;
    heldRelease_.reset();
    down_.erase(released.keyCode);
    keyUp(released);
}

void PlayerKeyboardAdapter::cancelAll()
{
    heldRelease_.reset();
    heldReleaseTimer_.cancel();
    down_.clear();
    router_().cancelAll(player_);
}

} // namespace orvan
