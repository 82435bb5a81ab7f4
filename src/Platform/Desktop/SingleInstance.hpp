#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

// One running player per session. The first instance owns the application
// id on the session bus and serves org.freedesktop.Application at the id's
// object path; a later one hands its file over (Open, as an absolute file:
// URI) or asks the running one to come forward (Activate) and ends. Open
// takes only local file: URIs, so nothing on the bus makes the player fetch
// from the network. Without a bus every instance runs alone; a running
// instance that does not answer in time leaves the new one to open here.
class SingleInstance final {
public:
    static constexpr const char* serviceName = "net.vantrelske.Orvan";
    static constexpr const char* objectPath = "/net/vantrelske/Orvan";
    static constexpr const char* interfaceName = "org.freedesktop.Application";

    enum class Outcome {
        // This instance serves the application id.
        primary,
        // The running instance took the request: this one ends.
        handedOver,
        // No session bus, or the id could not be had: run without serving it.
        alone,
        // The running instance did not answer in time: open here.
        unanswered,
    };

    // What the running instance is asked, on the main thread.
    struct Requests {
        // Local files, in the order given; never empty.
        std::function<void(const std::vector<std::filesystem::path>&)> open;
        std::function<void()> activate;
    };

    explicit SingleInstance(Requests requests);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Serves the id or hands the files to its owner, waiting at most the
    // given seconds for the owner's answer. Call once, on the main thread,
    // with the application object made.
    Outcome claim(const std::vector<std::filesystem::path>& files, double replyTimeout = 5.0);

private:
    class Service;
    Requests requests_;
    std::unique_ptr<Service> service_;
};

} // namespace orvan
