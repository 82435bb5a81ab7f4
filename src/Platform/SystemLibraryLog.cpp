/*
 * Formats ALSA's error reports into single debug log messages and sets PipeWire's log level
 * through the environment.
 */
#include "Platform/SystemLibraryLog.hpp"

#include "Platform/Log.hpp"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvan::SystemLibraryLog {
namespace {

void alsaError(const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (!Log::debugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Cuts longer messages to 511 characters and still terminates them.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string("ALSA: ") + text;
    if (error != 0)
        message += std::string(": ") + snd_strerror(error);
    message += " (" + std::string(file ? file : "?") + ":" + std::to_string(line) + ", "
        + (function ? function : "?") + ")";
    Log::debug(message);
}

} // namespace

void route()
{
    // Installed even when debug is off: the handler then drops the message, where ALSA's own would
    // print it.
    snd_lib_error_set_handler(&alsaError);
    if (!Log::debugEnabled())
        ::setenv("PIPEWIRE_DEBUG", "0", 0);
}

} // namespace orvan::SystemLibraryLog
