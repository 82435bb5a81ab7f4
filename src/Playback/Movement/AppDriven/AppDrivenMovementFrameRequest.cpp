#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequest.hpp"

namespace orvan {

AppDrivenMovementFrameStrategy chooseAppDrivenMovementFrameStrategy(const AppDrivenMovementFrameStrategyInputs& inputs)
{
    using Strategy = AppDrivenMovementFrameStrategy;
    if (inputs.allowsDecodedPreview) {
        return Strategy::decodedPreview;
    }
    if (inputs.rate < 0) {
        return inputs.hasRetainedCandidate ? Strategy::exactSeek : Strategy::keyframeSeek;
    }
    if (inputs.hasRetainedCandidate) {
        return Strategy::retainedCandidate;
    }
    if (inputs.recentFailureCount > 2 || !inputs.allowsLocalFragment) {
        return Strategy::exactSeek;
    }
    // A distance that is not a number fails the test and gives an exact seek.
    return inputs.targetDistance > 0 ? Strategy::forwardFragment : Strategy::exactSeek;
}

} // namespace orvan
