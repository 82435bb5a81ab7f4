/*
 * Supplies the text forms used in the call log and the single path by which the fakes change the
 * user-facing state.
 */
#include "FakePlaybackRecord.hpp"

#include <sstream>

namespace orvan::test {

std::string describe(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A string literal passed to describe() would convert to bool and land here, printing "true".
std::string describe(bool value) { return value ? "true" : "false"; }

std::string describe(UserFacingPlaybackState state) { return std::string(name(state)); }

std::string describe(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? "backward" : "forward";
}

std::string describe(const std::optional<double>& value) { return value ? describe(*value) : "nil"; }

FakePlaybackRecord::FakePlaybackRecord(std::shared_ptr<CallLog> log)
    : log_(std::move(log))
{
}

void FakePlaybackRecord::changeUserFacingState(UserFacingPlaybackState state)
{
    // Repeating the current state announces nothing. As the initial state is paused, load() on a
    // new fake stays silent.
    if (values.userFacingPlaybackState == state) {
        return;
    }
    // Stored before the announcement, so a callback that reads the state back gets the new one.
    values.userFacingPlaybackState = state;
    if (onUserFacingStateChange_) {
        onUserFacingStateChange_(state);
    }
}

} // namespace orvan::test
