#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvan::test {

// Takes from the calling thread, for its lifetime, the capabilities that let
// a privileged process (a test run as root) read files whose permissions
// forbid it, so that a test of a refused read sees the refusal. False when the
// thread can still read every file afterwards.
class WithoutFileReadOverride {
public:
    WithoutFileReadOverride()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved_[0], saved_[1] };
        constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~overrides;
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
        reads_ = !changed_ && (saved_[0].effective & overrides) != 0;
    }
    ~WithoutFileReadOverride()
    {
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileReadOverride(const WithoutFileReadOverride&) = delete;
    WithoutFileReadOverride& operator=(const WithoutFileReadOverride&) = delete;

    explicit operator bool() const { return !reads_; }

private:
    __user_cap_header_struct header_ { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved_[2] {};
    bool changed_ = false;
    bool reads_ = false;
};

} // namespace orvan::test
