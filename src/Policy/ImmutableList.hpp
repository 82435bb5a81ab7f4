#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace orvan {

// An ordered list that never changes after construction. Copies share one
// storage, so handing a list out costs a reference count, not an element copy
// or an allocation; that is what lets policy readers on hot paths take a list.
template <class T>
class ImmutableList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    ImmutableList()
        : storage(emptyStorage())
    {
    }
    ImmutableList(std::initializer_list<T> values)
        : storage(std::make_shared<const std::vector<T>>(values))
    {
    }
    explicit ImmutableList(std::vector<T> values)
        : storage(std::make_shared<const std::vector<T>>(std::move(values)))
    {
    }

    const_iterator begin() const { return storage->begin(); }
    const_iterator end() const { return storage->end(); }
    std::size_t size() const { return storage->size(); }
    bool empty() const { return storage->empty(); }
    const T& operator[](std::size_t index) const { return (*storage)[index]; }
    const std::vector<T>& values() const { return *storage; }

    bool operator==(const ImmutableList& other) const
    {
        return storage == other.storage || *storage == *other.storage;
    }

private:
    // Every empty list shares one storage, so a default list allocates nothing.
    static const std::shared_ptr<const std::vector<T>>& emptyStorage()
    {
        static const auto empty = std::make_shared<const std::vector<T>>();
        return empty;
    }

    std::shared_ptr<const std::vector<T>> storage;
};

} // namespace orvan
