#include "Application/AudioDiagnostics.hpp"

#include "Platform/Clock.hpp"
#include "Platform/FileReveal.hpp"

namespace orvan {

AudioDiagnostics& AudioDiagnostics::shared()
{
    static AudioDiagnostics diagnostics;
    return diagnostics;
}

AudioDiagnostics::AudioDiagnostics()
    : beganAt_(SystemClock::shared().now())
{
}

void AudioDiagnostics::log(const std::string&)
{
    // With the switch off the line goes nowhere; there is no file to write.
}

void AudioDiagnostics::revealLog()
{
    if (fileURL_) {
        DesktopFileReveal().reveal(*fileURL_);
    }
}

} // namespace orvan
