#pragma once

#include "Platform/Desktop/NotificationCenter.hpp"
#include "Platform/Files/FolderWatcher.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orvan {

namespace AppPolicy {

// Posted on the main thread after every successful load of the document.
inline constexpr std::string_view didChangeNotification = "OrvanAppPolicyDidChange";

// Loads the shipped document and reloads it on every change in its folder,
// telling setManualTraceEnabled experimental.playbackDiagnostics after every
// successful load. Called once by the application delegate when launching
// has finished; a second call only loads again.
void startWatchingBundledFile(std::function<void(bool)> setManualTraceEnabled);

} // namespace AppPolicy

// Watches the document's folder and runs the reload once per batch of
// changes: changes within the latency of each other make one load, whatever
// file of the folder they touched.
class BundledPolicyWatcher final {
public:
    static constexpr double latency = 0.15;

    BundledPolicyWatcher(const std::filesystem::path& fileURL, std::function<void()> reload, Scheduler& scheduler);

    bool isWatching() const { return folder_.isWatching(); }

private:
    void folderChanged();

    std::function<void()> reload_;
    Scheduler& scheduler_;
    Timer pendingReload_;
    FolderWatcher folder_;
};

// The process's policy keeping: where the document is, who hears of a load.
class AppPolicyLoader final {
public:
    struct Environment {
        // Looked up afresh at every load; absent when the resources hold no
        // document.
        std::function<std::optional<std::filesystem::path>()> bundledFileURL;
        // Told experimental.playbackDiagnostics after every successful load.
        std::function<void(bool)> setManualTraceEnabled;
        NotificationCenter* notifications = nullptr;
        Scheduler* scheduler = nullptr;
    };

    explicit AppPolicyLoader(Environment environment);
    static AppPolicyLoader& shared();

    void startWatchingBundledFile();
    void reloadBundledConfiguration();
    // Who is told experimental.playbackDiagnostics from the next load on.
    void setManualTraceSwitch(std::function<void(bool)> setManualTraceEnabled);
    bool hasWatcher() const { return watcher_ != nullptr; }

private:
    Environment environment_;
    std::unique_ptr<BundledPolicyWatcher> watcher_;
    // Whether a document has been loaded: the policy in force is then its.
    bool loadedDocument_ = false;
};

} // namespace orvan
