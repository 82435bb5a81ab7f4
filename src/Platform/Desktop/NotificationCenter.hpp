#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace orvan {

// Named notices without payload, posted and observed on the main thread.
// Observers run synchronously inside post(), in the order they registered.
class NotificationCenter final {
public:
    // Removes its observer when destroyed (or on reset()).
    class Observation final {
    public:
        Observation() = default;
        Observation(std::weak_ptr<void> center, std::uint64_t id);
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();
        void reset();

    private:
        std::weak_ptr<void> center_;
        std::uint64_t id_ = 0;
    };

    NotificationCenter();
    static NotificationCenter& shared();

    [[nodiscard]] Observation observe(std::string name, std::function<void()> observer);
    void post(std::string_view name);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace orvan
