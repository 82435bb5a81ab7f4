#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;

namespace orvan {

class PlaybackTrace;
class PlayerKeyMonitor;
class PlayerKeyboardAdapter;
class PlayerWindowController;

// What the player window and the screens tell the controller, through one
// application event filter that acts only on the player window's events:
// its keys, before the menus' shortcuts of the same keys (those of other
// windows, a dialog's or the About panel's, pass untouched), the window
// becoming active or not, moving, changing screens and closing, and
// changes of the screens, coalesced to one report per turn of the main
// loop.
class PlayerWindowEvents final : public QObject {
public:
    PlayerWindowEvents(PlayerWindowController& controller, PlaybackTrace& trace);
    ~PlayerWindowEvents() override;

    // Every held key released once (the player lost the focus).
    void releaseHeldKeys();

    std::function<void()> onScreenParametersChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget that receives the window's key events first: its focus
    // widget, else the window. Qt offers an unconsumed key event to each
    // parent in turn; only the first offer counts.
    QWidget* keyReceiver() const;
    bool playerWindowEvent(QEvent* event);
    void followWindowScreen();
    void watchScreens();
    void screensChanged();

    PlayerWindowController& controller_;
    std::unique_ptr<PlayerKeyMonitor> monitor_;
    std::unique_ptr<PlayerKeyboardAdapter> keyboard_;
    QMetaObject::Connection windowScreen_;
    bool screenChangePending_ = false;
};

} // namespace orvan
