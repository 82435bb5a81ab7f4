/*
 * Forwards each call to libmpv, turning C++ strings, argument vectors and bools into the C forms
 * it takes, and copying returned text into std::string. Result codes pass through unchanged.
 * Nothing is remembered between calls, so handle lifetimes and the order of calls rest with the
 * caller.
 */
#include "Playback/Engine/Client/MPVClientAPI.hpp"

namespace orvan {
namespace {

// libmpv wants a null-terminated array of C strings.
class ArgumentList {
public:
    // Only pointers are stored, so the strings must outlive the list and stay unmodified. {
    // "seek", "0" } becomes three pointers, the last of them null.
    explicit ArgumentList(const std::vector<std::string>& arguments)
    {
        // One slot more than the arguments, for the terminator.
        pointers_.reserve(arguments.size() + 1);
        for (const auto& argument : arguments)
            pointers_.push_back(argument.c_str());
        pointers_.push_back(nullptr);
    }
    const char** data() { return pointers_.data(); }

private:
    std::vector<const char*> pointers_;
};

} // namespace

LibMPVClientAPI& LibMPVClientAPI::shared()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race for it.
    static LibMPVClientAPI api;
    return api;
}

unsigned long LibMPVClientAPI::clientAPIVersion() { return mpv_client_api_version(); }
mpv_handle* LibMPVClientAPI::create() { return mpv_create(); }

int LibMPVClientAPI::setOptionString(mpv_handle* handle, const std::string& name, const std::string& value)
{
    return mpv_set_option_string(handle, name.c_str(), value.c_str());
}

int LibMPVClientAPI::initialize(mpv_handle* handle) { return mpv_initialize(handle); }

mpv_handle* LibMPVClientAPI::createClient(mpv_handle* handle, const std::string& name)
{
    return mpv_create_client(handle, name.c_str());
}

std::string LibMPVClientAPI::clientName(mpv_handle* handle)
{
    const char* name = mpv_client_name(handle);
    // A null name becomes an empty string, since a std::string cannot be built from null.
    return name ? name : "";
}

void LibMPVClientAPI::destroy(mpv_handle* handle) { mpv_destroy(handle); }
void LibMPVClientAPI::terminateDestroy(mpv_handle* handle) { mpv_terminate_destroy(handle); }

int LibMPVClientAPI::command(mpv_handle* handle, const std::vector<std::string>& arguments)
{
    ArgumentList list(arguments);
    return mpv_command(handle, list.data());
}

int LibMPVClientAPI::commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* result)
{
    ArgumentList list(arguments);
    return mpv_command_ret(handle, list.data(), result);
}

int LibMPVClientAPI::commandAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::vector<std::string>& arguments)
{
    // The list may die when this returns although the command is still running: libmpv has taken
    // its own copy of the arguments by then.
    ArgumentList list(arguments);
    return mpv_command_async(handle, replyUserData, list.data());
}

void LibMPVClientAPI::abortAsyncCommand(mpv_handle* handle, std::uint64_t replyUserData)
{
    mpv_abort_async_command(handle, replyUserData);
}

int LibMPVClientAPI::setPropertyString(mpv_handle* handle, const std::string& name, const std::string& value)
{
    return mpv_set_property_string(handle, name.c_str(), value.c_str());
}

int LibMPVClientAPI::setPropertyStringAsync(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name, const std::string& value)
{
    const char* data = value.c_str();
    // For MPV_FORMAT_STRING libmpv expects the address of a char pointer, not the characters,
    // hence &data. It copies the value before returning, so the caller's string need not last
    // until the reply.
    return mpv_set_property_async(handle, replyUserData, name.c_str(), MPV_FORMAT_STRING, &data);
}

int LibMPVClientAPI::getPropertyDouble(mpv_handle* handle, const std::string& name, double* value)
{
    return mpv_get_property(handle, name.c_str(), MPV_FORMAT_DOUBLE, value);
}

int LibMPVClientAPI::getPropertyInt64(mpv_handle* handle, const std::string& name, std::int64_t* value)
{
    return mpv_get_property(handle, name.c_str(), MPV_FORMAT_INT64, value);
}

int LibMPVClientAPI::getPropertyFlag(mpv_handle* handle, const std::string& name, bool* value)
{
    // MPV_FORMAT_FLAG writes a whole int, which would overrun a bool; the local takes it and is
    // then narrowed.
    int flag = 0;
    const int result = mpv_get_property(handle, name.c_str(), MPV_FORMAT_FLAG, &flag);
    // On failure the caller's value keeps what it held before the call.
    if (result >= 0)
        *value = flag != 0;
    return result;
}

std::optional<std::string> LibMPVClientAPI::getPropertyString(mpv_handle* handle, const std::string& name)
{
    char* text = mpv_get_property_string(handle, name.c_str());
    // Every failure ends here as an absent value; the error code is not available on this path.
    if (!text)
        return std::nullopt;
    std::string value(text);
    // The text was allocated by libmpv and must go back through mpv_free, after the copy above has
    // been made.
    mpv_free(text);
    return value;
}

int LibMPVClientAPI::getPropertyNode(mpv_handle* handle, const std::string& name, mpv_node* value)
{
    // On success the node may point at memory libmpv allocated, which the caller releases with
    // freeNodeContents.
    return mpv_get_property(handle, name.c_str(), MPV_FORMAT_NODE, value);
}

void LibMPVClientAPI::freeNodeContents(mpv_node* node) { mpv_free_node_contents(node); }

int LibMPVClientAPI::requestLogMessages(mpv_handle* handle, const std::string& minimumLevel)
{
    return mpv_request_log_messages(handle, minimumLevel.c_str());
}

int LibMPVClientAPI::requestEvent(mpv_handle* handle, mpv_event_id event, bool enable)
{
    return mpv_request_event(handle, event, enable ? 1 : 0);
}

int LibMPVClientAPI::observeProperty(mpv_handle* handle, std::uint64_t replyUserData, const std::string& name,
    mpv_format format)
{
    return mpv_observe_property(handle, replyUserData, name.c_str(), format);
}

mpv_event* LibMPVClientAPI::waitEvent(mpv_handle* handle, double timeout) { return mpv_wait_event(handle, timeout); }
void LibMPVClientAPI::wakeup(mpv_handle* handle) { mpv_wakeup(handle); }

void LibMPVClientAPI::setWakeupCallback(mpv_handle* handle, void (*callback)(void*), void* context)
{
    mpv_set_wakeup_callback(handle, callback, context);
}

} // namespace orvan
