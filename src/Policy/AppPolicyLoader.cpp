/*
 * Keeps the policy in force in step with the document on disk. The first load happens at once;
 * after that the folder watcher reports changes, a timer gathers them, and its firing runs
 * reloadBundledConfiguration again. A load reads, decodes, replaces the configuration, then tells
 * the trace switch and posts the notification, in that order; a failure before the replacement is
 * logged and leaves the current policy alone.
 */
#include "Policy/AppPolicyLoader.hpp"

#include "Platform/Files/Locations.hpp"
#include "Platform/Log.hpp"
#include "Policy/AppPolicy.hpp"
#include "Policy/AppPolicyDecoder.hpp"

#include <fstream>
#include <sstream>
#include <variant>

namespace orvan {

// The folder watcher is the last member, so the timer and scheduler reference its callback uses
// are set up before it and destroyed after it.
BundledPolicyWatcher::BundledPolicyWatcher(const std::filesystem::path& fileURL, std::function<void()> reload, Scheduler& scheduler)
    : reload_(std::move(reload))
    , scheduler_(scheduler)
    , folder_(fileURL.parent_path(), [this] { folderChanged(); })
{
}

void BundledPolicyWatcher::folderChanged()
{
    // The first change sets the time and later ones do not extend it: with a latency of 0.15,
    // changes at 0, 0.05 and 0.14 give one load at 0.15.
    if (pendingReload_.isActive())
        return;
    pendingReload_ = scheduler_.after(latency, [this] {
        if (reload_)
            reload_();
    });
}

namespace {

std::optional<std::filesystem::path> shippedDocument()
{
    auto location = Locations::resourceDirectory() / "AppPolicy.json";
    // With an error code, a missing file or an unreadable folder gives false instead of an
    // exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(location, error))
        return std::nullopt;
    return location;
}

std::optional<std::string> readWhole(const std::filesystem::path& location)
{
    // Binary mode keeps byte offsets in the decoder's messages equal to those in the file.
    std::ifstream file(location, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return contents.str();
}

} // namespace

AppPolicyLoader::AppPolicyLoader(Environment environment)
    : environment_(std::move(environment))
{
}

AppPolicyLoader& AppPolicyLoader::shared()
{
    static AppPolicyLoader loader(Environment {
        shippedDocument,
        {},
        &NotificationCenter::shared(),
        &MainThreadScheduler::shared(),
    });
    return loader;
}

void AppPolicyLoader::setManualTraceSwitch(std::function<void(bool)> setManualTraceEnabled)
{
    environment_.setManualTraceEnabled = std::move(setManualTraceEnabled);
}

void AppPolicyLoader::startWatchingBundledFile()
{
    reloadBundledConfiguration();
    if (watcher_)
        return;
    // If there is no document yet, no watcher is made, and a later call may try again.
    const auto location = environment_.bundledFileURL ? environment_.bundledFileURL() : std::nullopt;
    if (!location || !environment_.scheduler)
        return;
    watcher_ = std::make_unique<BundledPolicyWatcher>(
        *location, [this] { reloadBundledConfiguration(); }, *environment_.scheduler);
}

void AppPolicyLoader::reloadBundledConfiguration()
{
    const auto location = environment_.bundledFileURL ? environment_.bundledFileURL() : std::nullopt;
    if (!location) {
        // Once a document has been loaded, its policy stays in force.
        Log::write(loadedDocument_ ? "AppPolicy.json is missing; keeping the policy in force."
                                   : "AppPolicy.json is missing; using the built-in policy.");
        return;
    }
    const auto bytes = readWhole(*location);
    if (!bytes) {
        Log::write("AppPolicy.json is invalid; retaining the previous policy: the file could not be read");
        return;
    }
    auto decoded = AppPolicy::decodeConfiguration(*bytes);
    if (auto* failure = std::get_if<AppPolicy::DecodeFailure>(&decoded)) {
        Log::write("AppPolicy.json is invalid; retaining the previous policy: " + failure->description);
        return;
    }
    auto& configuration = std::get<AppPolicy::Configuration>(decoded);
    // Taken out before the configuration is moved away.
    const bool playbackDiagnostics = configuration.experimental.playbackDiagnostics;
    AppPolicy::replaceConfiguration(std::move(configuration));
    loadedDocument_ = true;
    if (environment_.setManualTraceEnabled)
        environment_.setManualTraceEnabled(playbackDiagnostics);
    if (environment_.notifications)
        environment_.notifications->post(AppPolicy::didChangeNotification);
}

namespace AppPolicy {

void startWatchingBundledFile(std::function<void(bool)> setManualTraceEnabled)
{
    // Set before loading so that the first load already reaches it.
    AppPolicyLoader::shared().setManualTraceSwitch(std::move(setManualTraceEnabled));
    AppPolicyLoader::shared().startWatchingBundledFile();
}

} // namespace AppPolicy

} // namespace orvan
