/*
 * Passes engine calls unchanged to the one shared libmpv client and hands back its results, so a
 * subclass replaces only the call under test. Handles, request IDs and output pointers go through
 * as they are, which lets an override mix its own work with forwarded calls on the same handle.
 * Nothing is stored here.
 */
#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"

namespace orvan::test {

// The real engine behind the seam, for engine tests that need to watch or
// bend one call on its way there: override that call, forward the rest.
class ForwardingMPVClientAPI : public MPVClientAPI {
public:
    unsigned long clientAPIVersion() override { return real().clientAPIVersion(); }
    mpv_handle* create() override { return real().create(); }
    int setOptionString(mpv_handle* h, const std::string& n, const std::string& v) override { return real().setOptionString(h, n, v); }
    int initialize(mpv_handle* h) override { return real().initialize(h); }
    mpv_handle* createClient(mpv_handle* h, const std::string& n) override { return real().createClient(h, n); }
    std::string clientName(mpv_handle* h) override { return real().clientName(h); }
    // Not interchangeable with terminateDestroy: in libmpv this gives up one client handle, while
    // the other also shuts the player down for its remaining clients.
    void destroy(mpv_handle* h) override { real().destroy(h); }
    void terminateDestroy(mpv_handle* h) override { real().terminateDestroy(h); }
    int command(mpv_handle* h, const std::vector<std::string>& a) override { return real().command(h, a); }
    // The node filled in here holds memory owned by libmpv, to be released through
    // freeNodeContents. An override that fills the node itself has to keep to that.
    int commandReturning(mpv_handle* h, const std::vector<std::string>& a, mpv_node* r) override { return real().commandReturning(h, a, r); }
    // A separate path from command: overriding one doesn't catch calls made through the other. The
    // same goes for the two property setters.
    int commandAsync(mpv_handle* h, std::uint64_t id, const std::vector<std::string>& a) override { return real().commandAsync(h, id, a); }
    void abortAsyncCommand(mpv_handle* h, std::uint64_t id) override { real().abortAsyncCommand(h, id); }
    int setPropertyString(mpv_handle* h, const std::string& n, const std::string& v) override { return real().setPropertyString(h, n, v); }
    int setPropertyStringAsync(mpv_handle* h, std::uint64_t id, const std::string& n, const std::string& v) override { return real().setPropertyStringAsync(h, id, n, v); }
    int getPropertyDouble(mpv_handle* h, const std::string& n, double* v) override { return real().getPropertyDouble(h, n, v); }
    int getPropertyInt64(mpv_handle* h, const std::string& n, std::int64_t* v) override { return real().getPropertyInt64(h, n, v); }
    int getPropertyFlag(mpv_handle* h, const std::string& n, bool* v) override { return real().getPropertyFlag(h, n, v); }
    std::optional<std::string> getPropertyString(mpv_handle* h, const std::string& n) override { return real().getPropertyString(h, n); }
    int getPropertyNode(mpv_handle* h, const std::string& n, mpv_node* v) override { return real().getPropertyNode(h, n, v); }
    void freeNodeContents(mpv_node* node) override { real().freeNodeContents(node); }
    int requestLogMessages(mpv_handle* h, const std::string& l) override { return real().requestLogMessages(h, l); }
    int requestEvent(mpv_handle* h, mpv_event_id e, bool on) override { return real().requestEvent(h, e, on); }
    int observeProperty(mpv_handle* h, std::uint64_t id, const std::string& n, mpv_format f) override { return real().observeProperty(h, id, n, f); }
    // The event belongs to libmpv and lasts only until the next wait on the same handle, so an
    // override that keeps one must copy what it needs.
    mpv_event* waitEvent(mpv_handle* h, double t) override { return real().waitEvent(h, t); }
    void wakeup(mpv_handle* h) override { real().wakeup(h); }
    void setWakeupCallback(mpv_handle* h, void (*c)(void*), void* x) override { real().setWakeupCallback(h, c, x); }

protected:
    // Calls made through this go to the shared object and not back through the subclass, so an
    // override can forward from here without calling itself.
    static MPVClientAPI& real() { return LibMPVClientAPI::shared(); }
};

} // namespace orvan::test
