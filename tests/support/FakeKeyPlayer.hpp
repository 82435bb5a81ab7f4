/*
 * Turns key handling into text that a test can compare line by line. The player answers the
 * router's requests either by noting them itself or by handing out a navigation that notes its
 * own, and both append to the same shared vector, so the order across them is kept. Entries are
 * spelt by hand as a name with its arguments, with a prefix such as "navigation." or "volume." for
 * the part concerned. Queries return fixed values, apart from the playback state, which is read
 * from the fake playback.
 */
#pragma once

// A player for the key table and its router that writes what the keys ask
// of it into one log, the fake playback's: the navigation's keyboard
// operations, the window's own operations, and (through a recording
// operation source) the play, speed and tracking operations as the
// playback receives them.

#include "Controls/Keys/PlayerKeyBindingHost.hpp"
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "FakePlaybackControlling.hpp"
#include "FakePlaybackOperationSource.hpp"
#include "Window/Controller/StandIns/ForwardedOperationSource.hpp"

#include <memory>
#include <string>

namespace orvan::test {

// The key table's codes of the keys the tests press.
namespace keys {
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126, comma = 43, period = 47, digit0 = 29,
                        digit5 = 23, home = 115, end = 119, space = 49, k = 40, j = 38, l = 37, m = 46, t = 17,
                        y = 16, u = 32, f = 3, g = 5, c = 8, z = 6, s = 1, q = 12, minus = 27;
} // namespace keys

// The names come in a fixed order whatever order the flags were combined in, so expected strings
// are stable: command with shift gives "[shift command]", and no modifier gives "[]".
inline std::string describe(KeyModifierFlags modifiers)
{
    std::string text;
    const auto add = [&](KeyModifierFlags flag, const char* name) {
        // Only the names after the first get a space in front.
        if (contains(modifiers, flag))
            text += text.empty() ? name : std::string(" ") + name;
    };
    add(KeyModifierFlags::shift, "shift");
    add(KeyModifierFlags::control, "control");
    add(KeyModifierFlags::option, "option");
    add(KeyModifierFlags::command, "command");
    return "[" + text + "]";
}

// A missing key code has to stay visible in the log, so it becomes "nil"; 123 becomes "123".
inline std::string describe(std::optional<std::uint16_t> keyCode)
{
    return keyCode ? std::to_string(*keyCode) : "nil";
}

// The navigation's keyboard operations recorded; its operation source a
// recording one on the same log.
class RecordingKeyNavigation final : public ForwardedOperationSource<PlayerNavigationCoordinating> {
public:
    // The members are initialised in the order they are declared, so source_ gets its copy of the
    // log before log_ takes the pointer by move. Declaring log_ first would hand source_ an empty
    // pointer. The playback is moved only in the body, after source_ has used it.
    RecordingKeyNavigation(std::shared_ptr<FakePlaybackControlling> playback, std::shared_ptr<CallLog> log,
        Scheduler& scheduler)
        : source_(playback, log)
        , log_(std::move(log))
        , router_(scheduler)
    {
        source_.currentPlayback = std::move(playback);
    }

    FakePlaybackOperationSource& source() { return source_; }

    PlayerKeyBindingRouter& keyBindingRouter() override { return router_; }
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers, double holdThreshold) override
    {
        note("beginKeyboardTimeNavigation(" + describe(direction) + ", " + std::to_string(keyCode) + ", "
            + describe(modifiers) + ", " + describe(holdThreshold) + ")");
    }
    void reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers) override
    {
        note("reactivateKeyboardTimeNavigation(" + describe(direction) + ", " + std::to_string(keyCode) + ", "
            + describe(modifiers) + ")");
    }
    // Logged as "navigation.endKeyboardTimeNavigation(123)" for the left key, or with "nil" when
    // no key is named.
    void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode) override
    {
        note("endKeyboardTimeNavigation(" + describe(keyCode) + ")");
    }
    void handleTimeNavigationModifierChange(KeyModifierFlags modifiers) override
    {
        note("handleTimeNavigationModifierChange(" + describe(modifiers) + ")");
    }
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        note("beginKeyboardFrameNavigation(" + describe(direction) + ", " + std::to_string(keyCode) + ")");
    }
    void reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        note("reactivateKeyboardFrameNavigation(" + describe(direction) + ", " + std::to_string(keyCode) + ")");
    }
    void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode) override
    {
        note("endKeyboardFrameHold(" + describe(keyCode) + ")");
    }
    void performKeyboardPercentageSeek(int number) override
    {
        note("performKeyboardPercentageSeek(" + std::to_string(number) + ")");
    }
    void trackingKeyDeactivated() override { note("trackingKeyDeactivated()"); }
    // The track ID is a 64-bit number and describe() takes optional key codes of 16 bits, so it is
    // written out here.
    void seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID) override
    {
        note("seek(to: " + describe(to) + ", recordsHistory: " + describe(recordsHistory)
            + ", videoTrackID: " + (videoTrackID ? std::to_string(*videoTrackID) : "nil") + ")");
    }

    void seekRelative(double offset) override { note("seekRelative(" + describe(offset) + ")"); }
    // The same step whatever the flag, so an offset derived from it does not vary with the
    // argument.
    double seekStep(bool) const override { return 1; }
    std::string seekMenuTitle(std::string_view direction, bool) const override { return std::string(direction); }
    void stepFrame(KeyboardNavigationDirection direction) override { note("stepFrame(" + describe(direction) + ")"); }
    // This and the other empty overrides leave no entry, so a test that compares the whole log
    // will not notice these calls.
    void approximateSeekResolved(const ApproximateSeekResolution&) override { }
    bool isPositionPresentationSettled() const override { return true; }

    // Stays false even after a begin call was noted: the operations are recorded, not carried out,
    // so no hold ever starts here.
    bool isTimeNavigationHeld() const override { return false; }
    bool isFrameNavigationHeld() const override { return false; }
    KeyboardContinuousMotion* keyboardTimeNavigationMotion() override { return nullptr; }
    void reconcilePlaybackState() override { }
    void mediaChanged() override { }
    void updateKeyboardFrameHold() override { }
    void updateMouseScrubbing(double, std::optional<OrderedFramePresentation::Direction>) override { }
    void finishMouseScrubbing(std::optional<double>) override { }
    void presentedFrameChanged() override { }
    void committedScrubSettled(const CommittedScrubResult&) override { }
    std::optional<double> logicalKeyboardPosition() const override { return std::nullopt; }
    void cancelKeyboardNavigation() override { }
    void invalidateDelayedPlaybackRestoration() override { }

private:
    // Const, yet it returns a reference through which the source can be changed; that is why
    // source_ is mutable.
    PlaybackOperationSource& forwardedSource() const override { return source_; }
    // The prefix tells these entries from those the player notes itself in the same log.
    void note(std::string call) { log_->push_back("navigation." + std::move(call)); }

    mutable FakePlaybackOperationSource source_;
    std::shared_ptr<CallLog> log_;
    PlayerKeyBindingRouter router_;
};

// The player: its navigation is the recording one unless a test gives its
// own (the stand-in, say).
class FakeKeyPlayer final : public PlayerKeyBindingHost {
public:
    // A navigation passed in is not owned and must outlive the player. The recording one is built
    // either way and merely goes unused in that case.
    explicit FakeKeyPlayer(Scheduler& scheduler, PlayerNavigationCoordinating* navigation = nullptr)
        : recordingNavigation(playback, log, scheduler)
        , navigation_(navigation ? navigation : &recordingNavigation)
    {
    }

    // The order of these three members is needed: the playback is built on the log, and the
    // recording navigation on both. Public, so that a test can share them with objects of its own.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakePlaybackControlling> playback = std::make_shared<FakePlaybackControlling>(log);
    RecordingKeyNavigation recordingNavigation;

    // Taken from the navigation in use, so a navigation supplied by the test brings its own router
    // along and the built-in one is bypassed.
    PlayerKeyBindingRouter& router() { return navigation_->keyBindingRouter(); }
    // A reference to the live log: later calls show up in it and clearCalls() empties it.
    const CallLog& calls() const { return *log; }
    // Clears the shared vector in place. Putting a new one into log would leave the navigation
    // writing to the old one.
    void clearCalls() { log->clear(); }

    // Read from the fake on every call, so a state that a test changes there is what the keys see
    // next.
    PlaybackState playbackState() const override { return playback->state(); }
    PlayerNavigationCoordinating& navigation() override { return *navigation_; }
    void toggleFullScreen() override { note("presentation.toggleFullScreen()"); }
    void toggleControls() override { note("toggleControls()"); }
    void beginKeyboardSeekIndicatorHold() override { note("beginKeyboardSeekIndicatorHold()"); }
    void endKeyboardSeekIndicatorHold() override { note("endKeyboardSeekIndicatorHold()"); }
    void toggleProjection() override { note("toggleProjection()"); }
    void resizeToActualSizeAndCenter() override { note("resizeToActualSizeAndCenter()"); }
    // The entry is not the method's name: "Volume" moves into the prefix, giving
    // "volume.beginKeyboardAdjustment(...)". Expected strings have to use the logged spelling, as
    // for the track and full screen entries.
    void beginKeyboardVolumeAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers) override
    {
        note("volume.beginKeyboardAdjustment(" + std::to_string(keyCode) + ", " + describe(direction) + ", "
            + describe(modifiers) + ")");
    }
    void beginContinuousKeyboardVolumeAdjustment() override { note("volume.beginContinuousKeyboardAdjustment()"); }
    void endKeyboardVolumeAdjustment(std::uint16_t keyCode) override
    {
        note("volume.endKeyboardAdjustment(" + std::to_string(keyCode) + ")");
    }
    void endActiveKeyboardVolumeAdjustment() override { note("volume.endActiveKeyboardAdjustment()"); }
    void keyboardVolumeModifiersChanged(KeyModifierFlags modifiers) override
    {
        note("volume.modifiersChanged(" + describe(modifiers) + ")");
    }
    void toggleMute() override { note("volume.toggleMute()"); }
    void beginMuteKeyHold() override { note("volume.beginMuteKeyHold()"); }
    void endMuteKeyHold() override { note("volume.endMuteKeyHold()"); }
    void toggleSubtitles() override { note("trackSelection.toggleSubtitles()"); }
    void selectAdjacentAudioTrack(bool forward) override
    {
        note("trackSelection.selectAdjacentAudioTrack(forward: " + describe(forward) + ")");
    }
    void selectAdjacentVideoTrack(bool forward) override
    {
        note("trackSelection.selectAdjacentVideoTrack(forward: " + describe(forward) + ")");
    }
    void selectAdjacentSubtitleTrack(bool forward) override
    {
        note("trackSelection.selectAdjacentSubtitleTrack(forward: " + describe(forward) + ")");
    }

private:
    // Adds no prefix, unlike the navigation's note(); callers that need one write it into the
    // text.
    void note(std::string call) { log->push_back(std::move(call)); }

    // Never null: without a navigation from the test it points at recordingNavigation in this same
    // object.
    PlayerNavigationCoordinating* navigation_;
};

} // namespace orvan::test
