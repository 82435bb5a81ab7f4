#pragma once

namespace orvan::DetectableAutoRepeat {

// Asks the X server to send the repeats of a held key as presses alone,
// without the release the server otherwise puts before each. Qt marks such
// a release and press as a repeat only when the press is already queued
// as it reads the release, which it often is not, so a held key would read
// as many short taps. The setting belongs to one client: it is made on
// Qt's own connection. True when the server grants it; false off X11
// (nothing changes then).
bool enable();

} // namespace orvan::DetectableAutoRepeat
