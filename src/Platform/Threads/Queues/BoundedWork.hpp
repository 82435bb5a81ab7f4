#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace orvan {

// Work that its caller waits for a limited time only. Each piece runs on a
// thread of its own; when the limit passes first, the caller goes on and the
// thread finishes the work whenever it can, keeping alive whatever the work
// captured. Meant for calls into a library that may hang (an engine whose
// sound output never opens, say): the caller's thread never hangs with it.
//
// One owner's work is counted together: while a piece of it has overrun and
// not yet ended, the owner knows that what it waits on is held up.
class BoundedWork final {
public:
    BoundedWork();
    ~BoundedWork();
    BoundedWork(const BoundedWork&) = delete;
    BoundedWork& operator=(const BoundedWork&) = delete;

    // Runs the work and waits at most `limit` seconds (a non-finite or
    // negative limit counts as 0) for it to end; true when it did.
    bool run(double limit, std::function<void()> work);

    // Whether some work of this owner overran and is still running.
    bool isHeldUp() const;

    // Waits at most `limit` seconds for every piece of work, of any owner,
    // that overran; true when none is left. For the end of the process.
    static bool waitForOverrunWork(double limit);
    static std::size_t overrunWorkCount();

private:
    struct Owner;
    std::shared_ptr<Owner> owner_;
};

} // namespace orvan
