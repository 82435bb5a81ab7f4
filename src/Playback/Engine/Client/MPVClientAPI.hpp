/*
 * Declares the calls that create, configure, drive and tear down an engine handle, once as an
 * abstract interface and once as overrides that reach libmpv. A handle is created, given its
 * options and initialised before it plays anything, and is given up through one of the two destroy
 * calls. Synchronous calls report their outcome directly; asynchronous ones carry a number that
 * comes back in a later event, read with waitEvent.
 */
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The libmpv client functions the engine layer uses, behind one seam: the
// program uses LibMPVClientAPI, and unit tests script a fake engine in its
// place. Handles, events and nodes are libmpv's own types, so the fake speaks
// exactly what the engine speaks. Results are libmpv's error codes (0 or more
// is success).
class MPVClientAPI {
public:
    virtual ~MPVClientAPI() = default;

    // Major version in the upper 16 bits, minor in the lower: 2.1 reads as 2 * 65536 + 1 = 131073.
    // Needs no handle.
    virtual unsigned long clientAPIVersion() = 0;
    // Null when libmpv cannot make an instance. The new handle is not yet initialised.
    virtual mpv_handle* create() = 0;
    virtual int setOptionString(mpv_handle* handle, const std::string& name, const std::string& value) = 0;
    virtual int initialize(mpv_handle* handle) = 0;
    // A further client of the same core, with its own event queue; it has to be destroyed on its
    // own.
    virtual mpv_handle* createClient(mpv_handle* handle, const std::string& name) = 0;
    virtual std::string clientName(mpv_handle* handle) = 0;
    // Gives up this client only; the core runs on while other clients hold it. terminateDestroy
    // also tells the player to quit, and waits for that.
    virtual void destroy(mpv_handle* handle) = 0;
    virtual void terminateDestroy(mpv_handle* handle) = 0;

    // The first element is the command's name and each later one a single argument, passed as it
    // stands: a path with spaces needs no quoting.
    virtual int command(mpv_handle* handle, const std::vector<std::string>& arguments) = 0;
    // The command's result node goes to `result` (freed by the caller with
    // freeNodeContents) when the call succeeds.
    virtual int commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* result) = 0;
    // Success means only that the command was accepted. Its outcome arrives as
    // MPV_EVENT_COMMAND_REPLY carrying replyUserData; the event trace takes 0 for no request, so
    // use another number.
    virtual int commandAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::vector<std::string>& arguments) = 0;
    // Takes the number given to commandAsync. The abort is a request: the command may still
    // complete, and its reply still arrives.
    virtual void abortAsyncCommand(mpv_handle* handle, std::uint64_t replyUserData) = 0;

    virtual int setPropertyString(mpv_handle* handle, const std::string& name, const std::string& value) = 0;
    // The answer arrives as MPV_EVENT_SET_PROPERTY_REPLY with the same number.
    virtual int setPropertyStringAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, const std::string& value) = 0;
    // For this and the other getters that return a code, use the value only when the result is 0
    // or more.
    virtual int getPropertyDouble(mpv_handle* handle, const std::string& name, double* value) = 0;
    virtual int getPropertyInt64(mpv_handle* handle, const std::string& name, std::int64_t* value) = 0;
    virtual int getPropertyFlag(mpv_handle* handle, const std::string& name, bool* value) = 0;
    virtual std::optional<std::string> getPropertyString(mpv_handle* handle, const std::string& name) = 0;
    // A node filled by a successful call is the caller's to release with freeNodeContents.
    virtual int getPropertyNode(mpv_handle* handle, const std::string& name, mpv_node* value) = 0;
    virtual void freeNodeContents(mpv_node* node) = 0;

    virtual int requestLogMessages(mpv_handle* handle, const std::string& minimumLevel) = 0;
    virtual int requestEvent(mpv_handle* handle, mpv_event_id event, bool enable) = 0;
    // Changes arrive as property-change events, a kind for which MPVEventSnapshot::from gives no
    // snapshot.
    virtual int observeProperty(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, mpv_format format) = 0;
    // The event belongs to libmpv and is overwritten by the next wait on the handle. Timeout 0
    // polls, a negative one waits without limit, and only one thread may wait on a handle at a
    // time.
    virtual mpv_event* waitEvent(mpv_handle* handle, double timeout) = 0;
    virtual void wakeup(mpv_handle* handle) = 0;
    // One callback per handle: a new one replaces the old, and null clears it. It runs on engine
    // threads and must not call back into libmpv.
    virtual void setWakeupCallback(mpv_handle* handle, void (*callback)(void*), void* context) = 0;
};

// The real libmpv.
class LibMPVClientAPI final : public MPVClientAPI {
public:
    // The one instance the process shares; the class has no fields of its own.
    static LibMPVClientAPI& shared();

    unsigned long clientAPIVersion() override;
    mpv_handle* create() override;
    int setOptionString(mpv_handle* handle, const std::string& name, const std::string& value) override;
    int initialize(mpv_handle* handle) override;
    mpv_handle* createClient(mpv_handle* handle, const std::string& name) override;
    std::string clientName(mpv_handle* handle) override;
    void destroy(mpv_handle* handle) override;
    void terminateDestroy(mpv_handle* handle) override;
    int command(mpv_handle* handle, const std::vector<std::string>& arguments) override;
    int commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* result) override;
    int commandAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::vector<std::string>& arguments) override;
    void abortAsyncCommand(mpv_handle* handle, std::uint64_t replyUserData) override;
    int setPropertyString(mpv_handle* handle, const std::string& name, const std::string& value) override;
    int setPropertyStringAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, const std::string& value) override;
    int getPropertyDouble(mpv_handle* handle, const std::string& name, double* value) override;
    int getPropertyInt64(mpv_handle* handle, const std::string& name, std::int64_t* value) override;
    int getPropertyFlag(mpv_handle* handle, const std::string& name, bool* value) override;
    std::optional<std::string> getPropertyString(mpv_handle* handle, const std::string& name) override;
    int getPropertyNode(mpv_handle* handle, const std::string& name, mpv_node* value) override;
    void freeNodeContents(mpv_node* node) override;
    int requestLogMessages(mpv_handle* handle, const std::string& minimumLevel) override;
    int requestEvent(mpv_handle* handle, mpv_event_id event, bool enable) override;
    int observeProperty(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, mpv_format format) override;
    mpv_event* waitEvent(mpv_handle* handle, double timeout) override;
    void wakeup(mpv_handle* handle) override;
    void setWakeupCallback(mpv_handle* handle, void (*callback)(void*), void* context) override;
};

} // namespace orvan
