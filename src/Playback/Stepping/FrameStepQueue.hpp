/*
 * Keeps steps in order of arrival, adding at the back and removing at the front. A caller can look
 * at the front step with first, decide on it, and only then remove it with takeNext. There is no
 * locking, so calls must come from one thread.
 */
#pragma once

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <deque>
#include <optional>

namespace orvan {

// Steps not yet handed to the neighbouring frame provider, first in first
// out, without a bound.
class FrameStepQueue {
public:
    struct Step {
        KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
        PlaybackTracePrecisionSource traceSource = PlaybackTracePrecisionSource::ordinaryPause;
        bool operator==(const Step&) const = default;
    };

    void append(KeyboardNavigationDirection direction, PlaybackTracePrecisionSource traceSource)
    {
        steps_.push_back({ direction, traceSource });
    }
    // The step is copied out before it is removed, so it stays valid afterwards. An empty queue
    // gives no value.
    std::optional<Step> takeNext()
    {
        if (steps_.empty())
            return std::nullopt;
        Step step = steps_.front();
        steps_.pop_front();
        return step;
    }
    std::optional<Step> first() const
    {
        if (steps_.empty())
            return std::nullopt;
        return steps_.front();
    }
    bool isEmpty() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }
    void removeAll() { steps_.clear(); }
    // A view of the live queue, not a copy: later changes show through it.
    const std::deque<Step>& steps() const { return steps_; }

    bool operator==(const FrameStepQueue&) const = default;

private:
    std::deque<Step> steps_;
};

} // namespace orvan
