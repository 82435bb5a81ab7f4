/*
 * Keeps observers in a map keyed by a rising number and calls those whose name equals the posted
 * one. observe() adds an entry and returns a token that refers to the map only weakly, so a token
 * may outlive its center. Resetting or destroying the token erases the entry, so a caller keeps it
 * for as long as it wants the notices.
 */
#include "Platform/Desktop/NotificationCenter.hpp"

#include <utility>
#include <vector>

namespace orvan {

struct NotificationCenter::State {
    struct Entry {
        std::string name;
        std::function<void()> observer;
    };
    // Starts at 1, so that 0 can mark a token that holds nothing.
    std::uint64_t nextID = 1;
    std::map<std::uint64_t, Entry> entries;
};

NotificationCenter::Observation::Observation(std::weak_ptr<void> center, std::uint64_t id)
    : center_(std::move(center))
    , id_(id)
{
}

NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : center_(std::move(other.center_))
    , id_(std::exchange(other.id_, 0))
{
}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        // Drops the entry held so far; once its number is overwritten, nothing could remove it.
        reset();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationCenter::Observation::~Observation()
{
    reset();
}

void NotificationCenter::Observation::reset()
{
    if (auto center = center_.lock())
        static_cast<State*>(center.get())->entries.erase(id_);
    center_.reset();
    id_ = 0;
}

NotificationCenter::NotificationCenter()
    : state_(std::make_shared<State>())
{
}

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Observation NotificationCenter::observe(std::string name, std::function<void()> observer)
{
    const auto id = state_->nextID++;
    state_->entries.emplace(id, State::Entry { std::move(name), std::move(observer) });
    return Observation(std::static_pointer_cast<void>(state_), id);
}

void NotificationCenter::post(std::string_view name)
{
    // Observers may come and go while the notice is delivered: call the ones
    // registered now that are still registered when their turn comes.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, entry] : state_->entries) {
        if (entry.name == name)
            ids.push_back(id);
    }
    for (auto id : ids) {
        auto found = state_->entries.find(id);
        if (found == state_->entries.end())
            continue;
        // A copy, because the observer may reset its own token, which destroys the stored function
        // while it runs.
        auto observer = found->second.observer;
        if (observer)
            observer();
    }
}

} // namespace orvan
