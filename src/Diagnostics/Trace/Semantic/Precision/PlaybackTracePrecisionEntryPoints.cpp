// The recorder's precise-navigation entry points: each costs one atomic read
// while no session is open, and otherwise hands over to the semantic layer
// under the recorder's lock.

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecision.hpp"

namespace orvan {

// Runs the work at once and on the calling thread, so the lambdas below can capture their
// arguments, string views included, by reference. The PlaybackTracePrecision handed to the work
// lives only for this call; what has to last between calls is in the semantic state.
template <class Work>
void PlaybackTrace::withSemanticState(Work&& work)
{
    if (!isEnabled())
        return;
    // Comes before the lock is taken, so a caller that has to wait here does not hold the lock
    // meanwhile.
    awaitWriterRoom();
    const auto guard = lockAppendingHandedIn();
    // The check above ran without the lock, so the session may have closed since. Only this test,
    // made under the lock, makes it valid to dereference semantic_.
    if (!session_ || !semantic_)
        return;
    // The recorder itself is the sink, and the guard outlives this object, so every record the
    // work appends is written under the lock.
    PlaybackTracePrecision precision(*semantic_, *this);
    work(precision);
}

void PlaybackTrace::capturePrecisionRequest(KeyboardNavigationDirection direction,
    PlaybackTracePrecisionSource source, std::optional<double> enginePosition)
{
    withSemanticState([&](PlaybackTracePrecision& precision) {
        precision.captureRequest(direction, source, enginePosition);
    });
}

void PlaybackTrace::precisionAnchorEstablished(KeyboardNavigationDirection direction,
    PlaybackTracePrecisionSource source, const PlaybackTraceOwnershipContext& context, std::uint64_t baselineSerial)
{
    withSemanticState([&](PlaybackTracePrecision& precision) {
        precision.anchorEstablished(direction, source, context, baselineSerial);
    });
}

void PlaybackTrace::precisionEntered(std::string_view mode, PlaybackTracePrecisionSource source,
    const PlaybackTraceOwnershipContext& context)
{
    withSemanticState([&](PlaybackTracePrecision& precision) { precision.entered(mode, source, context); });
}

void PlaybackTrace::precisionModeChanged(std::string_view to, const PlaybackTraceOwnershipContext& context)
{
    withSemanticState([&](PlaybackTracePrecision& precision) { precision.modeChanged(to, context); });
}

void PlaybackTrace::precisionExited(const PlaybackTraceOwnershipContext& context, std::string_view reason)
{
    withSemanticState([&](PlaybackTracePrecision& precision) { precision.exited(context, reason); });
}

void PlaybackTrace::playbackResumeRequested(std::string_view sourceMode, std::optional<double> logicalPosition,
    std::optional<double> enginePosition, bool correctiveSeek, std::optional<double> seekTarget,
    const PlaybackTraceOwnershipContext& context)
{
    withSemanticState([&](PlaybackTracePrecision& precision) {
        precision.resumeRequested(sourceMode, logicalPosition, enginePosition, correctiveSeek, seekTarget, context);
    });
}

} // namespace orvan
