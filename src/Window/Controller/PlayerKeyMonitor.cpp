/*
 * Sorts each key event of the player window between the diagnostics keys, the full-screen toggle,
 * the menus and the key binding router. An answer of true keeps the event, false leaves it to the
 * menus. takesShortcutOverride and keyDown run the same tests in the same order, so a new special
 * key belongs in both, and in keyUp if its release must not reach the router. No key state is kept
 * here: policy, trace and presentation mode are read anew for each event.
 */
#include "Window/Controller/PlayerKeyMonitor.hpp"

#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"

namespace orvan {

namespace {

constexpr KeyModifierFlags command = KeyModifierFlags::command;
constexpr KeyModifierFlags control = KeyModifierFlags::control;

// Ctrl+F and Ctrl+Meta+F, not with Shift or Alt: those are the menus'.
bool isPresentationToggleChord(KeyModifierFlags modifiers)
{
    // Compared whole, not tested for one flag: command together with Shift equals neither value
    // and is refused.
    return modifiers == command || modifiers == (command | control);
}

} // namespace

PlayerKeyMonitor::PlayerKeyMonitor(PlayerWindowController& player, PlaybackTrace& trace)
    : player_(player)
    , trace_(trace)
{
}

bool PlayerKeyMonitor::startsAutomatedDiagnostics(const PlatformKeyEvent& event) const
{
    return event.keyCode == dKey && event.modifiers == control && AppPolicy::Experimental::automatedPlaybackDiagnostics();
}

bool PlayerKeyMonitor::marksTrace(const PlatformKeyEvent& event) const
{
    // While no trace is enabled, Meta+M is an ordinary key and goes on to the tests that follow.
    return event.keyCode == mKey && event.modifiers == control && trace_.isEnabled();
}

// The keys keyDown keeps from the menus, decided as it decides them, so a
// bare-key shortcut never takes one of them first.
bool PlayerKeyMonitor::takesShortcutOverride(const PlatformKeyEvent& event)
{
    if (startsAutomatedDiagnostics(event) || marksTrace(event))
        return true;
    // With these modifiers only F is claimed; Ctrl+O, say, answers false here just as it does in
    // keyDown.
    if (isPresentationToggleChord(event.modifiers))
        return event.keyCode == fKey;
    if (contains(event.modifiers, command))
        return false;
    if (event.keyCode == escapeKey && player_.geometry().isPresentationMode())
        return true;
    // The lookup is by key code alone, so a bound key is claimed with Shift or Alt held too.
    return PlayerKeyBindings::binding(event.keyCode) != nullptr;
}

bool PlayerKeyMonitor::keyDown(const PlatformKeyEvent& event)
{
    // Holding the keys starts no second run.
    if (startsAutomatedDiagnostics(event)) {
        if (!event.isARepeat)
            player_.automatedPlaybackDiagnosticsCoordinator().start();
        return true;
    }
    if (marksTrace(event)) {
        if (!event.isARepeat)
            trace_.appendUserMark();
        return true;
    }
    // Recorded before the remaining tests, so presses that end up with the menus are in the trace
    // as well.
    trace("keyboard.keyDown", event);
    if (isPresentationToggleChord(event.modifiers)) {
        if (event.keyCode != fKey)
            return false;
        if (!event.isARepeat)
            player_.presentation().toggleFullScreen();
        return true;
    }
    if (contains(event.modifiers, command))
        return false;
    // Outside the presentation mode Escape falls through to the router like an ordinary key.
    if (event.keyCode == escapeKey && player_.geometry().isPresentationMode()) {
        if (!event.isARepeat)
            player_.presentation().toggleFullScreen();
        return true;
    }
    return player_.navigation().keyBindingRouter().keyDown(event, player_);
}

// Releases go to the router, Ctrl's too; the menus never see one.
bool PlayerKeyMonitor::keyUp(const PlatformKeyEvent& event)
{
    // Wider than startsAutomatedDiagnostics: if the policy is switched off during a run, the
    // release is still kept from the router. The coordinator is asked, and made if need be, only
    // when the policy says no.
    if (event.keyCode == dKey && event.modifiers == control
        && (AppPolicy::Experimental::automatedPlaybackDiagnostics()
            || player_.automatedPlaybackDiagnosticsCoordinator().isRunning()))
        return true;
    if (marksTrace(event))
        return true;
    trace("keyboard.keyUp", event);
    return player_.navigation().keyBindingRouter().keyUp(event, player_);
}

std::string PlayerKeyMonitor::traceKeyName(std::uint16_t keyCode)
{
    // A code without a table entry, say 200, becomes "key-200".
    if (const PlayerKeyBinding* binding = PlayerKeyBindings::binding(keyCode))
        return binding->traceName;
    return "key-" + std::to_string(keyCode);
}

void PlayerKeyMonitor::trace(std::string_view name, const PlatformKeyEvent& event)
{
    trace_.record(PlaybackTraceCategory::input, name, [&] {
        const PlaybackControlling& playback = *player_.playback();
        // Read once, so that the position and the snapshot describe the same moment.
        const PlaybackState state = playback.state();
        return PlaybackTraceEvent {
            .position = state.position,
            .state = PlaybackTraceStateSnapshot(state,
                playback.userFacingPlaybackState() != UserFacingPlaybackState::paused),
            .payload = {
                { "keyCode", static_cast<std::int64_t>(event.keyCode) },
                { "key", traceKeyName(event.keyCode) },
                { "repeat", event.isARepeat },
                { "modifier", static_cast<std::int64_t>(event.rawModifiers) },
            },
        };
    });
}

} // namespace orvan
