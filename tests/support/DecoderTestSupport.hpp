#pragma once

#include "MainLoop.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

namespace orvan::test {

// Lets everything already queued on the domain run, then delivers what it
// posted to the main thread.
inline void drain(MPVDecoderExecutionDomain& domain)
{
    domain.queue().sync([] {});
    QCoreApplication::processEvents();
}

} // namespace orvan::test
