#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Playback/Model/ColorProfileDiagnostics.hpp"
#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/PlaybackPositionAuthority.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// The calls the playback fakes received, in order, as text such as
// "seek(to: 10, accurate: true)". Fakes of one test may share one log, so
// the order across them shows.
using CallLog = std::vector<std::string>;

// How the call log writes a number: up to six significant digits, so 0.25,
// 1.2501 and 10 read as written.
std::string describe(double value);
std::string describe(bool value);
std::string describe(UserFacingPlaybackState state);
std::string describe(KeyboardNavigationDirection direction);
std::string describe(const std::optional<double>& value);

// What the playback fakes answer reads with; a test sets it directly.
struct FakePlaybackValues {
    PlaybackState state {};
    // Absent: the state's position.
    std::optional<double> navigationPosition {};
    double preferredSpeed = 1;
    // Absent: the state's tracking rate.
    std::optional<double> selectedTrackingRate {};
    UserFacingPlaybackState userFacingPlaybackState = UserFacingPlaybackState::paused;
    bool isScrubbing = false;
    bool hasPendingFrameSteps = false;
    std::optional<PlaybackMovementRegime> movementRegime {};
    std::optional<PlaybackPlayheadPresentation> playheadPresentation {};
    std::optional<MediaSessionID> playbackMediaSessionID {};
    PlaybackDiagnosticsSnapshot diagnosticsSnapshot {};
    bool isPreparingVideoTrack = false;
    ColorProfileDiagnostics colorProfileDiagnostics {};
    PlaybackPositionAuthority endTrackingAuthority = PlaybackPositionAuthority::engine;
};

// What the role fakes of one playback share: the values their reads answer
// with, the call log, and the announcement of the user-facing state, which
// the transport, position and media roles change and the events role
// installs. Each role fake has it as a virtual base, so a playback put
// together from several role fakes has one record.
class FakePlaybackRecord {
public:
    explicit FakePlaybackRecord(std::shared_ptr<CallLog> log = std::make_shared<CallLog>());
    virtual ~FakePlaybackRecord() = default;

    FakePlaybackValues values;
    const std::shared_ptr<CallLog>& log() const { return log_; }
    const CallLog& calls() const { return *log_; }
    void clearCalls() { log_->clear(); }

protected:
    void record(std::string call) { log_->push_back(std::move(call)); }
    // Sets the user-facing state and announces a change.
    void changeUserFacingState(UserFacingPlaybackState state);

    std::function<void(UserFacingPlaybackState)> onUserFacingStateChange_;

private:
    std::shared_ptr<CallLog> log_;
};

} // namespace orvan::test
