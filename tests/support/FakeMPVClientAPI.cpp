/*
 * Answers engine calls from tables a test fills in and keeps a record of them, so playback code
 * can run without a real player. A call usually takes `mutex_` to work out its result, lets go of
 * it, then passes a `Call` to `record`, which locks again, appends, and runs the observer with no
 * lock held. `clientAPIVersion` and `clientName` leave no entry. Events travel from `queueEvent`
 * into a queue per handle, and `waitEvent` moves them one at a time into a slot owned by the fake.
 * The mutex is not recursive, so code that holds it must not call `record` or the public accessors
 * that lock.
 */
#include "FakeMPVClientAPI.hpp"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace orvan::test {

namespace {

// Gives a string read its text whatever type the property was stored as: 1.5 becomes "1.500000",
// the integer 3 becomes "3" and true becomes "yes".
std::string formatted(const FakeMPVClientAPI::Value& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<Held, bool>) {
                return held ? "yes" : "no";
            } else if constexpr (std::is_same_v<Held, double>) {
                // snprintf ends the text within the buffer, so a huge double is cut to 63
                // characters instead of running past it.
                char text[64];
                std::snprintf(text, sizeof text, "%.6f", held);
                return text;
            } else {
                // Only `std::int64_t` gets this far. An alternative added to `Value` lands here
                // too and must either suit `std::to_string` or get a branch of its own.
                return std::to_string(held);
            }
        },
        value);
}

} // namespace

FakeMPVClientAPI::FakeMPVClientAPI()
{
    // Set once and never reassigned, which is why `core()` and `create()` can read it without the
    // lock.
    core_ = newHandle();
}

FakeMPVClientAPI::~FakeMPVClientAPI() = default;

// Takes no lock itself: `createClient` calls it with `mutex_` held, and in the constructor no
// other thread can know the object yet.
mpv_handle* FakeMPVClientAPI::newHandle()
{
    // A deque keeps its elements in place when it grows at the end, so earlier handles stay valid
    // and distinct. A vector could move them and leave the maps keyed by stale addresses. The
    // stored zero is never read; only its address matters.
    handleStorage_.push_back(0);
    return reinterpret_cast<mpv_handle*>(&handleStorage_.back());
}

std::vector<FakeMPVClientAPI::Call> FakeMPVClientAPI::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeMPVClientAPI::Call> FakeMPVClientAPI::calls(const std::string& function) const
{
    std::vector<Call> selected;
    // `calls()` locks and returns a copy, so this function must not lock, and moving entries out
    // of the copy leaves the real record whole.
    for (auto& call : calls()) {
        if (call.function == function)
            selected.push_back(std::move(call));
    }
    return selected;
}

std::vector<std::string> FakeMPVClientAPI::transcript(const std::vector<std::string>& functions) const
{
    std::vector<std::string> lines;
    for (const auto& call : calls()) {
        // An empty filter lets every call through; otherwise the function name has to match one
        // entry exactly.
        if (!functions.empty() && std::find(functions.begin(), functions.end(), call.function) == functions.end())
            continue;
        std::string line = call.function;
        // Arguments are joined without quoting, so a command of "seek" and "10" reads "command
        // seek 10". Handle, reply id and result do not show in the line.
        for (const auto& argument : call.arguments)
            line += " " + argument;
        lines.push_back(std::move(line));
    }
    return lines;
}

void FakeMPVClientAPI::clearCalls()
{
    std::lock_guard lock(mutex_);
    // Only the call record is emptied. Destroyed handles, scripted results, properties and queued
    // events stay.
    calls_.clear();
}

std::vector<mpv_handle*> FakeMPVClientAPI::destroyedHandles() const
{
    std::lock_guard lock(mutex_);
    return destroyed_;
}

void FakeMPVClientAPI::setCallObserver(std::function<void(const Call&)> observer)
{
    std::lock_guard lock(mutex_);
    // A call on another thread that has already copied the previous observer may still run it
    // after this returns.
    observer_ = std::move(observer);
}

void FakeMPVClientAPI::setCommandResult(const std::string& command, int result)
{
    std::lock_guard lock(mutex_);
    // Shared by `command`, `commandAsync` and `commandReturning`, and kept until overwritten. As
    // in mpv, a negative value means failure.
    commandResults_[command] = result;
}

void FakeMPVClientAPI::setPropertyWriteResult(const std::string& name, int result)
{
    std::lock_guard lock(mutex_);
    propertyWriteResults_[name] = result;
}

void FakeMPVClientAPI::setCommandReturning(const std::string& command, std::function<int(mpv_node*)> fill)
{
    std::lock_guard lock(mutex_);
    commandReturning_[command] = std::move(fill);
}

void FakeMPVClientAPI::setNodeRelease(std::function<void(mpv_node*)> release)
{
    std::lock_guard lock(mutex_);
    nodeRelease_ = std::move(release);
}

void FakeMPVClientAPI::setProperty(const std::string& name, Value value)
{
    std::lock_guard lock(mutex_);
    // The alternative held by `value` decides which typed read works: a property set to 5.0
    // answers `getPropertyDouble`, while `getPropertyInt64` gets a format error.
    properties_[name] = std::move(value);
}

void FakeMPVClientAPI::removeProperty(const std::string& name)
{
    std::lock_guard lock(mutex_);
    properties_.erase(name);
}

std::optional<FakeMPVClientAPI::Value> FakeMPVClientAPI::property(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto found = properties_.find(name);
    if (found == properties_.end())
        return std::nullopt;
    return found->second;
}

void FakeMPVClientAPI::queueEvent(mpv_handle* handle, Event event)
{
    std::lock_guard lock(mutex_);
    // Queues are kept apart by handle, so an event is delivered only to a wait on the handle named
    // here. Nothing is notified; the event stays until the next `waitEvent`.
    events_[handle].push_back(std::move(event));
}

void FakeMPVClientAPI::setClientCreationFails(bool fails)
{
    std::lock_guard lock(mutex_);
    clientCreationFails_ = fails;
}

// Hands back `call.result`, so a caller can record and return in one statement. It must be entered
// without `mutex_`, or the thread would block on itself.
int FakeMPVClientAPI::record(Call call)
{
    std::function<void(const Call&)> observer;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        // The observer is copied under the lock and run after it, so it can script results, read
        // the record or replace itself without deadlock. The call is appended first, so `calls()`
        // inside the observer already includes it.
        observer = observer_;
    }
    if (observer)
        observer(call);
    return call.result;
}

// The caller must hold `mutex_`. Only the first argument is looked up, so one scripted result
// covers a command with whatever arguments follow.
int FakeMPVClientAPI::commandResultLocked(const std::vector<std::string>& arguments) const
{
    // Guards `front()`, which is undefined on an empty vector.
    if (arguments.empty())
        return MPV_ERROR_INVALID_PARAMETER;
    auto found = commandResults_.find(arguments.front());
    return found == commandResults_.end() ? 0 : found->second;
}

// The caller must hold `mutex_`. The stored type has to equal `Target` exactly, with no conversion
// between numbers, and `target` is left untouched on either error.
template <class Target>
int FakeMPVClientAPI::readLocked(const std::string& name, Target* target) const
{
    auto found = properties_.find(name);
    if (found == properties_.end())
        return MPV_ERROR_PROPERTY_UNAVAILABLE;
    const auto* held = std::get_if<Target>(&found->second);
    if (!held)
        return MPV_ERROR_PROPERTY_FORMAT;
    *target = *held;
    return 0;
}

unsigned long FakeMPVClientAPI::clientAPIVersion() { return MPV_CLIENT_API_VERSION; }

mpv_handle* FakeMPVClientAPI::create()
{
    bool fails = false;
    {
        std::lock_guard lock(mutex_);
        fails = creationFails_;
    }
    // A failed creation shows in the record as a null handle, since the result is 0 in both cases.
    record({ "create", fails ? nullptr : core_, {}, 0, 0 });
    return fails ? nullptr : core_;
}

void FakeMPVClientAPI::setCreationFails(bool fails)
{
    std::lock_guard lock(mutex_);
    creationFails_ = fails;
}

int FakeMPVClientAPI::setOptionString(mpv_handle* handle, const std::string& name, const std::string& value)
{
    return record({ "setOptionString", handle, { name, value }, 0, 0 });
}

int FakeMPVClientAPI::initialize(mpv_handle* handle)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        // Read before the call is recorded, so an observer that changes the result affects the
        // next `initialize`, not this one.
        result = initializeResult_;
    }
    return record({ "initialize", handle, {}, 0, result });
}

void FakeMPVClientAPI::setInitializeResult(int result)
{
    std::lock_guard lock(mutex_);
    initializeResult_ = result;
}

mpv_handle* FakeMPVClientAPI::createClient(mpv_handle* handle, const std::string& name)
{
    mpv_handle* client = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!clientCreationFails_) {
            client = newHandle();
            clientNames_[client] = name;
        }
    }
    // The recorded handle is the parent that was passed in, not the new client; failure shows as
    // MPV_ERROR_NOMEM.
    record({ "createClient", handle, { name }, 0, client ? 0 : MPV_ERROR_NOMEM });
    return client;
}

std::string FakeMPVClientAPI::clientName(mpv_handle* handle)
{
    std::lock_guard lock(mutex_);
    auto found = clientNames_.find(handle);
    // The core handle is never entered in `clientNames_`, so it reads as "main", as does a handle
    // the fake did not create.
    return found == clientNames_.end() ? "main" : found->second;
}

void FakeMPVClientAPI::destroy(mpv_handle* handle)
{
    recordDestruction({ "destroy", handle, {}, 0, 0 });
}

void FakeMPVClientAPI::terminateDestroy(mpv_handle* handle)
{
    recordDestruction({ "terminateDestroy", handle, {}, 0, 0 });
}

void FakeMPVClientAPI::recordDestruction(Call call)
{
    // One locked section: a test that sees the handle destroyed also sees the
    // call, and the fake is not written to afterwards but for the observer.
    std::function<void(const Call&)> observer;
    {
        std::lock_guard lock(mutex_);
        // The handle's storage is kept, so its address is not handed out again to a later client.
        // Its name, queue and last delivered event also remain.
        destroyed_.push_back(call.handle);
        calls_.push_back(call);
        observer = observer_;
    }
    if (observer)
        observer(call);
}

int FakeMPVClientAPI::command(mpv_handle* handle, const std::vector<std::string>& arguments)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        result = commandResultLocked(arguments);
    }
    return record({ "command", handle, arguments, 0, result });
}

int FakeMPVClientAPI::commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* result)
{
    int code = 0;
    // Copied out so that it runs unlocked and may use the fake itself.
    std::function<int(mpv_node*)> fill;
    {
        std::lock_guard lock(mutex_);
        code = commandResultLocked(arguments);
        if (!arguments.empty()) {
            auto found = commandReturning_.find(arguments.front());
            if (found != commandReturning_.end())
                fill = found->second;
        }
    }
    // Cleared before anything can fail, so the caller finds an empty node and not leftovers when
    // no filler runs.
    if (result)
        *result = mpv_node {};
    // A scripted failure wins: with a result of -4 the filler is skipped and -4 is returned.
    // Otherwise the filler's own return value replaces the code, and the call is recorded after
    // the node has been filled.
    if (code >= 0 && fill && result)
        code = fill(result);
    return record({ "commandReturning", handle, arguments, 0, code });
}

int FakeMPVClientAPI::commandAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::vector<std::string>& arguments)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        result = commandResultLocked(arguments);
    }
    // No reply is queued. A test that wants one calls `queueEvent` with the same `replyUserData`.
    return record({ "commandAsync", handle, arguments, replyUserData, result });
}

void FakeMPVClientAPI::abortAsyncCommand(mpv_handle* handle, std::uint64_t replyUserData)
{
    record({ "abortAsyncCommand", handle, {}, replyUserData, 0 });
}

int FakeMPVClientAPI::setPropertyString(mpv_handle* handle, const std::string& name, const std::string& value)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = propertyWriteResults_.find(name);
        result = found == propertyWriteResults_.end() ? 0 : found->second;
        // A successful write stores a string and replaces whatever type was there. After writing
        // "5" to a property that held 5.0, `getPropertyDouble` reports a format error. A failed
        // write keeps the old value.
        if (result >= 0)
            properties_[name] = value;
    }
    return record({ "setPropertyString", handle, { name, value }, 0, result });
}

int FakeMPVClientAPI::setPropertyStringAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, const std::string& value)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = propertyWriteResults_.find(name);
        result = found == propertyWriteResults_.end() ? 0 : found->second;
        // The value changes before the function returns, not when a reply is delivered, and no
        // reply event is queued.
        if (result >= 0)
            properties_[name] = value;
    }
    return record({ "setPropertyStringAsync", handle, { name, value }, replyUserData, result });
}

int FakeMPVClientAPI::getPropertyDouble(mpv_handle* handle, const std::string& name, double* value)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        result = readLocked(name, value);
    }
    return record({ "getPropertyDouble", handle, { name }, 0, result });
}

int FakeMPVClientAPI::getPropertyInt64(mpv_handle* handle, const std::string& name, std::int64_t* value)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        result = readLocked(name, value);
    }
    return record({ "getPropertyInt64", handle, { name }, 0, result });
}

int FakeMPVClientAPI::getPropertyFlag(mpv_handle* handle, const std::string& name, bool* value)
{
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        result = readLocked(name, value);
    }
    return record({ "getPropertyFlag", handle, { name }, 0, result });
}

std::optional<std::string> FakeMPVClientAPI::getPropertyString(mpv_handle* handle, const std::string& name)
{
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        auto found = properties_.find(name);
        if (found != properties_.end())
            text = formatted(found->second);
    }
    record({ "getPropertyString", handle, { name }, 0, text ? 0 : MPV_ERROR_PROPERTY_UNAVAILABLE });
    return text;
}

// Node reads report the property as unavailable even when `setProperty` has given it a value; the
// output node is cleared first.
int FakeMPVClientAPI::getPropertyNode(mpv_handle* handle, const std::string& name, mpv_node* value)
{
    if (value)
        *value = mpv_node {};
    return record({ "getPropertyNode", handle, { name }, 0, MPV_ERROR_PROPERTY_UNAVAILABLE });
}

void FakeMPVClientAPI::freeNodeContents(mpv_node* node)
{
    std::function<void(mpv_node*)> release;
    {
        std::lock_guard lock(mutex_);
        release = nodeRelease_;
    }
    // Recorded before the release function runs, with a null handle because this call receives
    // none.
    record({ "freeNodeContents", nullptr, {}, 0, 0 });
    if (release)
        release(node);
}

int FakeMPVClientAPI::requestLogMessages(mpv_handle* handle, const std::string& minimumLevel)
{
    return record({ "requestLogMessages", handle, { minimumLevel }, 0, 0 });
}

int FakeMPVClientAPI::requestEvent(mpv_handle* handle, mpv_event_id event, bool enable)
{
    return record({ "requestEvent", handle, { std::to_string(event), enable ? "yes" : "no" }, 0, 0 });
}

int FakeMPVClientAPI::observeProperty(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name,
    mpv_format)
{
    // The format is left out of the record, and no property change event is queued, either now or
    // when the value changes.
    return record({ "observeProperty", handle, { name }, replyUserData, 0 });
}

// Never blocks: the timeout is ignored, and an empty queue yields an MPV_EVENT_NONE event, not a
// null pointer.
mpv_event* FakeMPVClientAPI::waitEvent(mpv_handle* handle, double)
{
    mpv_event* delivered = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Map elements stay put when other handles are added, so the returned pointer lasts until
        // the next wait on this same handle resets the slot.
        DeliveredEvent& slot = delivered_[handle];
        slot = DeliveredEvent {};
        auto& queue = events_[handle];
        if (!queue.empty()) {
            Event next = std::move(queue.front());
            queue.pop_front();
            slot.event.event_id = next.id;
            slot.event.error = next.error;
            slot.event.reply_userdata = next.replyUserData;
            if (next.id == MPV_EVENT_COMMAND_REPLY) {
                if (next.result) {
                    if (const auto* number = std::get_if<double>(&*next.result)) {
                        slot.node.format = MPV_FORMAT_DOUBLE;
                        slot.node.u.double_ = *number;
                    } else {
                        // The node points into this string, so the text must be stored in the slot
                        // before its address is taken; `next` is gone by the time the caller reads
                        // the event.
                        slot.text = std::get<std::string>(*next.result);
                        slot.node.format = MPV_FORMAT_STRING;
                        slot.node.u.string = slot.text.data();
                    }
                }
                // Copies the node by value, so it has to follow the filling above. A reply without
                // a result carries an empty node.
                slot.command.result = slot.node;
                slot.event.data = &slot.command;
            }
            if (next.id == MPV_EVENT_END_FILE) {
                slot.endFile.reason = next.endFileReason;
                slot.endFile.error = next.error;
                slot.event.data = &slot.endFile;
            }
        }
        delivered = &slot.event;
    }
    // Empty waits are recorded too, so a polling loop adds many entries; the filter of
    // `transcript` keeps them out of a comparison.
    record({ "waitEvent", handle, {}, 0, 0 });
    return delivered;
}

void FakeMPVClientAPI::wakeup(mpv_handle* handle) { record({ "wakeup", handle, {}, 0, 0 }); }

void FakeMPVClientAPI::setWakeupCallback(mpv_handle* handle, void (*)(void*), void*)
{
    // The callback is not kept, so neither `queueEvent` nor `wakeup` invokes it.
    record({ "setWakeupCallback", handle, {}, 0, 0 });
}

} // namespace orvan::test
