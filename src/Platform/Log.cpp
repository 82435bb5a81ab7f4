/*
 * Sends log lines to standard error, or to a sink when one is installed. Prefixed and debug
 * messages both end in writeLine, which picks the destination under a mutex.
 */
#include "Platform/Log.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace orvan::Log {
namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink& sink()
{
    static Sink installed;
    return installed;
}

std::atomic<bool> debugLevel { false };

} // namespace

void write(std::string_view message)
{
    std::string line = "Orvan: ";
    line.append(message);
    writeLine(line);
}

void writeLine(std::string_view text)
{
    std::string line(text);
    {
        std::lock_guard lock(sinkMutex());
        if (sink()) {
            // The sink runs with the mutex held, so it must neither log nor replace the sink: the
            // mutex is not recursive.
            sink()(line);
            return;
        }
    }
    line.push_back('\n');
    const char* data = line.data();
    std::size_t left = line.size();
    // A write may take only part of the line; the loop goes on from there, and an error drops the
    // rest.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void debug(std::string_view message)
{
    if (debugEnabled())
        write(message);
}

bool debugEnabled()
{
    // Relaxed order is enough, as the flag guards no other data.
    return debugLevel.load(std::memory_order_relaxed);
}

void setDebugEnabled(bool enabled)
{
    debugLevel.store(enabled, std::memory_order_relaxed);
}

bool debugEnabledByEnvironment()
{
    const char* level = std::getenv(levelVariable);
    return level && std::string_view(level) == "debug";
}

void setSinkForTesting(Sink newSink)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

} // namespace orvan::Log
