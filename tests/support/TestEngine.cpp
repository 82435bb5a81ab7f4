/*
 * Runs a real libmpv core: the constructor creates it, sets its options, initialises it and reads
 * the dialect that load() later needs for its command. load() and waitFor() take events from the
 * same queue, so an event one of them has passed over is gone for the other.
 */
#include "TestEngine.hpp"

#include <QElapsedTimer>

namespace orvan::test {

TestEngine::TestEngine(std::vector<std::pair<std::string, std::string>> extraOptions)
{
    auto& api = LibMPVClientAPI::shared();
    core_ = MPVCoreHandle(api, api.create());
    if (!core_)
        return;
    // Options are set in list order, so a later value replaces an earlier one of the same name: an
    // extra option of pause "no" overrides the "yes" here.
    std::vector<std::pair<std::string, std::string>> options { { "vo", "null" }, { "ao", "null" }, { "pause", "yes" } };
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(option);
    for (auto& option : extraOptions)
        options.push_back(std::move(option));
    for (const auto& [name, value] : options)
        api.setOptionString(core_.get(), name, value);
    if (api.initialize(core_.get()) < 0) {
        core_.reset();
        return;
    }
    dialect_ = MPVEngineDialect::read(api, core_.get());
}

bool TestEngine::load(const std::filesystem::path& file, const std::string& options)
{
    std::vector<std::string> command { "loadfile", file.string(), "replace", "-1" };
    if (!options.empty())
        command.push_back(options);
    // A restart left over from earlier seeks is not this load's.
    for (mpv_event* stale = api().waitEvent(handle(), 0); stale && stale->event_id != MPV_EVENT_NONE;
         stale = api().waitEvent(handle(), 0)) {
    }
    // A refused command returns at once instead of waiting out the timeout for a restart.
    if (api().command(handle(), dialect_.command(command)) < 0)
        return false;
    return waitFor(MPV_EVENT_PLAYBACK_RESTART);
}

bool TestEngine::waitFor(mpv_event_id event, double timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The limit is checked between waits of up to 0.1 seconds, so the call can run over by about
    // that much. Events that don't match are dropped.
    while (elapsed.elapsed() < timeout * 1000) {
        mpv_event* next = api().waitEvent(handle(), 0.1);
        if (next && next->event_id == event)
            return true;
        // A file that ends with an error fails the wait early. Other reasons don't, since
        // "replace" also ends the file that was loaded before.
        if (next && next->event_id == MPV_EVENT_END_FILE && event != MPV_EVENT_END_FILE) {
            auto* end = static_cast<mpv_event_end_file*>(next->data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR)
                return false;
        }
    }
    return false;
}

} // namespace orvan::test
