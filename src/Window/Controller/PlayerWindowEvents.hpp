#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace orvan {

class PlayerKeyboardAdapter;
class PlayerWindowController;

// What the player window's widgets and the screens tell the controller:
// its keys, before the menus' shortcuts of the same keys, the window
// becoming key or not, its closing, and changes of the screens, coalesced
// to one report per turn of the main loop.
class PlayerWindowEvents final : public QObject {
public:
    explicit PlayerWindowEvents(PlayerWindowController& controller);
    ~PlayerWindowEvents() override;

    std::function<void()> onScreenParametersChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyEvent(QEvent* event);
    void watchScreens();
    void screensChanged();

    PlayerWindowController& controller_;
    std::unique_ptr<PlayerKeyboardAdapter> keyboard_;
    bool screenChangePending_ = false;
};

} // namespace orvan
