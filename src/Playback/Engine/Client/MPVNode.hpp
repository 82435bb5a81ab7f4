#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Owns the contents of a node that libmpv filled in (a command result or a
// property read) and frees them with the API that made them.
class MPVNode final {
public:
    explicit MPVNode(MPVClientAPI& api);
    ~MPVNode();
    MPVNode(const MPVNode&) = delete;
    MPVNode& operator=(const MPVNode&) = delete;

    // For the call that fills the node; marks it as owning contents.
    mpv_node* fill();
    const mpv_node* get() const { return filled_ ? &node_ : nullptr; }

    // Reading helpers over a node tree; absent when the shape differs.
    static std::optional<std::string> string(const mpv_node* node);
    static const mpv_node* member(const mpv_node* map, std::string_view key);
    static std::vector<const mpv_node*> elements(const mpv_node* list);

private:
    MPVClientAPI& api_;
    mpv_node node_ {};
    bool filled_ = false;
};

// Owns a core engine handle: terminate_destroy when it goes away.
class MPVCoreHandle final {
public:
    MPVCoreHandle() = default;
    MPVCoreHandle(MPVClientAPI& api, mpv_handle* handle);
    ~MPVCoreHandle();
    MPVCoreHandle(MPVCoreHandle&& other) noexcept;
    MPVCoreHandle& operator=(MPVCoreHandle&& other) noexcept;
    MPVCoreHandle(const MPVCoreHandle&) = delete;
    MPVCoreHandle& operator=(const MPVCoreHandle&) = delete;

    mpv_handle* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset();

private:
    MPVClientAPI* api_ = nullptr;
    mpv_handle* handle_ = nullptr;
};

} // namespace orvan
