#pragma once

#include "Policy/AppPolicyConfiguration.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvan::test {

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};

template <class T>
constexpr bool isOptionalRecord = false;
template <AppPolicy::Record R>
constexpr bool isOptionalRecord<std::optional<R>> = true;

// Calls visit(path, member) for every value of a record, depth first in
// document order, with paths such as "window.defaultContentSize.width".
// Present optional objects are entered; an absent one is visited as a value.
template <class R, class Visit>
void forEachLeaf(R& record, const std::string& path, Visit&& visit)
{
    std::remove_const_t<R>::fields(record, [&](std::string_view key, auto& field) {
        const std::string fieldPath = path.empty() ? std::string(key) : path + "." + std::string(key);
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (AppPolicy::Record<Field>) {
            forEachLeaf(field, fieldPath, visit);
        } else if constexpr (isOptionalRecord<Field>) {
            if (field) {
                forEachLeaf(*field, fieldPath, visit);
            } else {
                visit(fieldPath, field);
            }
        } else {
            visit(fieldPath, field);
        }
        return true;
    });
}

} // namespace orvan::test
