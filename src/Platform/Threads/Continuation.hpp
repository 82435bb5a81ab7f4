#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace orvan {

// A one-shot completion, shared by everything that may end a wait (the
// result, a timeout, a cancellation): the first resume() delivers its value,
// later ones do nothing. Copies share one state. Main thread only.
template <class Result>
class Continuation final {
public:
    Continuation() = default;
    explicit Continuation(std::function<void(Result)> completion)
        : state_(std::make_shared<State>(State { std::move(completion) }))
    {
    }

    // Returns whether this call delivered the value.
    bool resume(Result value) const
    {
        if (!state_ || !state_->completion)
            return false;
        auto completion = std::move(state_->completion);
        state_->completion = nullptr;
        completion(std::move(value));
        return true;
    }

    bool isResumed() const { return !state_ || !state_->completion; }

private:
    struct State {
        std::function<void(Result)> completion;
    };
    std::shared_ptr<State> state_;
};

} // namespace orvan
