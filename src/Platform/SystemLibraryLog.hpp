#pragma once

namespace orvan::SystemLibraryLog {

// The system's sound libraries print their own complaints to standard error
// while the engine looks for a sound output: a machine without a sound card or
// sound server gets a screen of them at every start. They go to the program's
// log at debug level instead: ALSA through its error handler, PipeWire by the
// log level it reads from the environment when it initialises (left as the
// user set it, and as PipeWire's own while the debug level is on). Call once
// at start, after the log level is set and before the engine is created.
void route();

} // namespace orvan::SystemLibraryLog
