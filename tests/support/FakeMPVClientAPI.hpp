#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan::test {

// A scripted engine: every call is recorded in order, results and property
// values are set by the test, and events are queued per handle. Handles are
// distinct addresses that are never dereferenced. Safe to call from several
// threads (the decoder queue calls it while the test reads its record).
class FakeMPVClientAPI final : public MPVClientAPI {
public:
    struct Call {
        std::string function; // the member's name: "command", "setPropertyString", ...
        mpv_handle* handle = nullptr;
        // Commands: the argument vector. Property calls: the name, then the
        // value for writes.
        std::vector<std::string> arguments;
        std::uint64_t replyUserData = 0;
        int result = 0;
    };

    using Value = std::variant<double, std::int64_t, bool, std::string>;

    // A queued event. Command replies carry `error` and, optionally, a
    // result node of one double or one string.
    struct Event {
        mpv_event_id id = MPV_EVENT_NONE;
        int error = 0;
        std::uint64_t replyUserData = 0;
        std::optional<std::variant<double, std::string>> result {};
        // End-of-file events carry their reason, with `error` as its code.
        mpv_end_file_reason endFileReason = MPV_END_FILE_REASON_EOF;
    };

    FakeMPVClientAPI();
    ~FakeMPVClientAPI() override;

    // The core handle create() returns; private clients get their own.
    mpv_handle* core() const { return core_; }

    // The record.
    std::vector<Call> calls() const;
    // The calls of one member, in order.
    std::vector<Call> calls(const std::string& function) const;
    // "function arg1 arg2 ..." for each call, optionally only for some members.
    std::vector<std::string> transcript(const std::vector<std::string>& functions = {}) const;
    void clearCalls();
    std::vector<mpv_handle*> destroyedHandles() const;

    // Runs after each call is recorded, outside the fake's lock, on the
    // caller's thread: lets a test act at an exact point of a sequence.
    void setCallObserver(std::function<void(const Call&)> observer);

    // Results: commands by name (first argument), property writes by name.
    // Unscripted calls succeed.
    void setCommandResult(const std::string& command, int result);
    void setPropertyWriteResult(const std::string& name, int result);
    // Fills the result node of commandReturning for that command.
    void setCommandReturning(const std::string& command, std::function<int(mpv_node*)> fill);
    // Called for each freeNodeContents, after it is recorded.
    void setNodeRelease(std::function<void(mpv_node*)> release);

    // Property values. Reads in another format fail with
    // MPV_ERROR_PROPERTY_FORMAT, except that string reads format any value;
    // unknown names fail with MPV_ERROR_PROPERTY_UNAVAILABLE.
    void setProperty(const std::string& name, Value value);
    void removeProperty(const std::string& name);
    std::optional<Value> property(const std::string& name) const;

    void queueEvent(mpv_handle* handle, Event event);
    // createClient fails (returns null) while this is set.
    void setClientCreationFails(bool fails);
    // create fails (returns null) while this is set.
    void setCreationFails(bool fails);
    // What initialize returns (0 unless set).
    void setInitializeResult(int result);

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

private:
    // The event handed out last on a handle, kept alive until the next wait.
    struct DeliveredEvent {
        mpv_event event {};
        mpv_event_command command {};
        mpv_event_end_file endFile {};
        mpv_node node {};
        std::string text;
    };

    mpv_handle* newHandle();
    int record(Call call);
    void recordDestruction(Call call);
    int commandResultLocked(const std::vector<std::string>& arguments) const;
    template <class Target>
    int readLocked(const std::string& name, Target* target) const;

    mutable std::mutex mutex_;
    std::deque<int> handleStorage_;
    mpv_handle* core_ = nullptr;
    std::map<mpv_handle*, std::string> clientNames_;
    std::vector<Call> calls_;
    std::vector<mpv_handle*> destroyed_;
    std::function<void(const Call&)> observer_;
    std::map<std::string, int> commandResults_;
    int initializeResult_ = 0;
    std::map<std::string, int> propertyWriteResults_;
    std::map<std::string, std::function<int(mpv_node*)>> commandReturning_;
    std::function<void(mpv_node*)> nodeRelease_;
    std::map<std::string, Value> properties_;
    std::map<mpv_handle*, std::deque<Event>> events_;
    std::map<mpv_handle*, DeliveredEvent> delivered_;
    bool clientCreationFails_ = false;
    bool creationFails_ = false;
};

} // namespace orvan::test
