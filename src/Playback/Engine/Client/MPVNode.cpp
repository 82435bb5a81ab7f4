/*
 * Holds what libmpv allocates until it can be given back through the API it came from. A node is
 * filled through a raw pointer and read by static helpers, which check format and pointers before
 * touching the tree. A core handle moves between owners, and just one of them destroys it.
 */
#include "Playback/Engine/Client/MPVNode.hpp"

#include <cstring>
#include <utility>

namespace orvan {

MPVNode::MPVNode(MPVClientAPI& api)
    : api_(api)
{
}

MPVNode::~MPVNode()
{
    if (filled_)
        api_.freeNodeContents(&node_);
}

mpv_node* MPVNode::fill()
{
    // A node can be filled again; the earlier contents are released first, or they would leak.
    if (filled_)
        api_.freeNodeContents(&node_);
    // If the call fails and writes nothing, the zeroed node has no format, so the reading helpers
    // find nothing in it.
    node_ = {};
    filled_ = true;
    return &node_;
}

std::optional<std::string> MPVNode::string(const mpv_node* node)
{
    if (!node || node->format != MPV_FORMAT_STRING || !node->u.string)
        return std::nullopt;
    return std::string(node->u.string);
}

// The result points into the tree, so it is good only until the owning node is filled again or
// destroyed. With duplicate keys the first wins.
const mpv_node* MPVNode::member(const mpv_node* map, std::string_view key)
{
    if (!map || map->format != MPV_FORMAT_NODE_MAP || !map->u.list)
        return nullptr;
    const mpv_node_list* list = map->u.list;
    for (int index = 0; index < list->num; ++index) {
        if (list->keys && list->keys[index] && key == list->keys[index])
            return &list->values[index];
    }
    return nullptr;
}

std::vector<const mpv_node*> MPVNode::elements(const mpv_node* list)
{
    std::vector<const mpv_node*> result;
    if (!list || list->format != MPV_FORMAT_NODE_ARRAY || !list->u.list)
        return result;
    for (int index = 0; index < list->u.list->num; ++index)
        result.push_back(&list->u.list->values[index]);
    return result;
}

MPVCoreHandle::MPVCoreHandle(MPVClientAPI& api, mpv_handle* handle)
    : api_(&api)
    , handle_(handle)
{
}

MPVCoreHandle::~MPVCoreHandle()
{
    reset();
}

MPVCoreHandle::MPVCoreHandle(MPVCoreHandle&& other) noexcept
    : api_(other.api_)
    , handle_(std::exchange(other.handle_, nullptr))
{
}

MPVCoreHandle& MPVCoreHandle::operator=(MPVCoreHandle&& other) noexcept
{
    if (this != &other) {
        reset();
        api_ = other.api_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void MPVCoreHandle::reset()
{
    // The member is cleared before the call, so a second reset or the destructor finds nothing
    // left to destroy.
    if (auto* handle = std::exchange(handle_, nullptr); handle && api_)
        api_->terminateDestroy(handle);
}

} // namespace orvan
