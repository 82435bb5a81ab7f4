// Who opens and closes the recorder's one session (the manual switch,
// automated scenarios, the launch environment), the scenario step marks,
// the media context and the user mark. A session is opened or closed only
// after the lock is released, since start() and stop() take it themselves.

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceFile.hpp"
#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceWriter.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTraceMediaContext.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <string>

namespace orvan {
namespace {

std::string stepLabel(std::int64_t number, std::string_view action, bool isInput)
{
    std::string label = std::to_string(number);
    label += isInput ? ". input: " : ". delay: ";
    label += action;
    return label;
}

} // namespace

void PlaybackTrace::setEnabled(bool enabled)
{
    std::int64_t scenarios = 0;
    {
        std::lock_guard guard(mutex_);
        manualSessionRequested_ = enabled;
        scenarios = automatedSessionCount_;
    }
    if (enabled)
        start();
    else if (scenarios == 0)
        stop(true);
}

void PlaybackTrace::startLaunchTraceIfRequested(std::optional<std::string_view> environmentValue,
    bool scrubCacheAvailable)
{
    if (!scrubCacheAvailable || !environmentValue || !environmentValue->starts_with('/'))
        return;
    start(std::filesystem::path(*environmentValue));
}

void PlaybackTrace::beginAutomatedScenario()
{
    {
        std::lock_guard guard(mutex_);
        automatedSessionCount_ += 1;
    }
    start();
}

void PlaybackTrace::endAutomatedScenario()
{
    {
        std::lock_guard guard(mutex_);
        const std::int64_t remaining = automatedSessionCount_ - 1;
        automatedSessionCount_ = remaining > 0 ? remaining : 0;
        if (remaining > 0 || manualSessionRequested_)
            return;
    }
    stop(true);
}

void PlaybackTrace::beginAutomatedStep(std::int64_t number, std::string_view action, bool isInput)
{
    if (!isEnabled())
        return;
    awaitWriterRoom();
    const auto guard = lockAppendingHandedIn();
    if (!session_)
        return;
    automatedStepNumber_ = number;
    appendLocked(isInput ? PlaybackTraceCategory::input : PlaybackTraceCategory::session,
        isInput ? "automatedScenario.input" : "automatedScenario.wait",
        { .payload = {
              { "stepNumber", number },
              { "action", std::string(action) },
              { "label", stepLabel(number, action, isInput) },
          } },
        true);
}

void PlaybackTrace::clearAutomatedStep()
{
    const auto guard = lockAppendingHandedIn();
    automatedStepNumber_.reset();
}

void PlaybackTrace::recordMediaContext(const std::filesystem::path& url, const PlaybackState& state,
    std::optional<std::string> mpvVersion, std::optional<std::string> hwdec)
{
    if (!isEnabled())
        return;
    // Hashing and building happen outside the lock, like any recording site.
    auto payload = PlaybackTraceMediaContext::payload(url, state, mpvVersion, hwdec);
    if (!isEnabled())
        return;
    PlaybackTraceStateSnapshot snapshot(state);
    awaitWriterRoom();
    const auto guard = lockAppendingHandedIn();
    appendLocked(PlaybackTraceCategory::session, "media.context",
        { .state = std::move(snapshot), .payload = std::move(payload) }, true);
}

void PlaybackTrace::appendUserMark()
{
    if (!isEnabled())
        return;
    const auto guard = lockAppendingHandedIn();
    if (!session_)
        return;
    // Queued like a record, so it lands between the records appended before
    // and after it.
    writerLocked().async([file = session_->output->file] { file->write(userMarkLine); });
}

} // namespace orvan
