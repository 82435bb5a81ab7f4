/*
 * Keeps the value shown apart from the value committed: moves shift a clamped target and present
 * it at once, while update and end pass it on through one shared commit step. No timer runs here,
 * so a target held back by the interval waits for a later update or end.
 */
#include "Controls/GestureContinuousMotion.hpp"

namespace orvan {

GestureContinuousMotion::GestureContinuousMotion(ContinuousMotionRange range, double commitFrequency, const Clock& clock)
    : range_(range)
    , commitInterval_(commitFrequency > 0 ? 1 / commitFrequency : 0)
    , clock_(clock)
{
}

void GestureContinuousMotion::begin(double at)
{
    target_ = lastCommitted_ = range_.clamp(at);
    lastCommitAt_ = clock_.now();
    isActive_ = true;
    if (onPresentation)
        onPresentation(target_);
}

void GestureContinuousMotion::move(double by)
{
    if (!isActive_)
        return;
    target_ = range_.clamp(target_ + by);
    if (onPresentation)
        onPresentation(target_);
}

void GestureContinuousMotion::update()
{
    if (!isActive_)
        return;
    // At 10 commits a second the interval is 0.1, so an update 0.04 seconds after the last commit
    // returns here.
    if (commitInterval_ != 0 && clock_.now() < lastCommitAt_ + commitInterval_)
        return;
    commit();
}

void GestureContinuousMotion::end()
{
    if (!isActive_)
        return;
    commit();
    isActive_ = false;
}

void GestureContinuousMotion::cancel()
{
    isActive_ = false;
}

void GestureContinuousMotion::commit()
{
    if (target_ == lastCommitted_)
        return;
    const double previous = lastCommitted_;
    // Stored before the callback, so an update made from inside it finds nothing left to commit.
    lastCommitted_ = target_;
    lastCommitAt_ = clock_.now();
    if (onCommit)
        onCommit(target_, target_ - previous);
}

} // namespace orvan
