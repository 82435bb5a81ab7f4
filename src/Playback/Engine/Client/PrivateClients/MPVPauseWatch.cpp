/*
 * Waits for the engine to pause by listening to one property on a client of its own. The
 * constructor silences the other events and observes "pause"; forget empties the queue before a
 * wait, and awaitPause uses what arrives as a cue to ask its caller's question.
 */
#include "Playback/Engine/Client/PrivateClients/MPVPauseWatch.hpp"

#include <cstring>

namespace orvan {

namespace {

// The format is checked before the data is read, because it decides the data's type: libmpv
// delivers a flag as an int, and 0 here means not paused.
bool reportsPlaying(const mpv_event& event)
{
    if (event.event_id != MPV_EVENT_PROPERTY_CHANGE || !event.data)
        return false;
    const auto& change = *static_cast<const mpv_event_property*>(event.data);
    return change.format == MPV_FORMAT_FLAG && change.data && std::strcmp(change.name, "pause") == 0
        && *static_cast<const int*>(change.data) == 0;
}

} // namespace

MPVPauseWatch::MPVPauseWatch(MPVClientAPI& api, std::shared_ptr<MPVDecoderExecutionDomain> execution,
    mpv_handle* parent, const std::string& name)
    : api_(api)
    , client_(api, std::move(execution), parent, name)
{
    if (!client_)
        return;
    // Every other event would queue up unread between two steps.
    for (int event = MPV_EVENT_SHUTDOWN; event <= MPV_EVENT_HOOK; ++event) {
        if (event != MPV_EVENT_PROPERTY_CHANGE)
            api_.requestEvent(client_.get(), static_cast<mpv_event_id>(event), false);
    }
    api_.observeProperty(client_.get(), 0, "pause", MPV_FORMAT_FLAG);
}

void MPVPauseWatch::forget()
{
    // A timeout of 0 returns at once, so this ends when the queue is empty.
    while (client_ && api_.waitEvent(client_.get(), 0)->event_id != MPV_EVENT_NONE) { }
}

void MPVPauseWatch::awaitPause(const std::function<std::optional<bool>()>& paused, const Clock& clock, double limit)
{
    while (client_ && clock.now() < limit) {
        // A change to playing goes back to the limit check without asking, so a run of them cannot
        // outlast the limit.
        if (reportsPlaying(*api_.waitEvent(client_.get(), quietLook)))
            continue;
        const auto value = paused();
        if (!value || *value)
            return;
    }
}

} // namespace orvan
