#pragma once

#include <optional>

namespace orvan {

// The refresh rate of the main display's current mode, in Hz, recorded when
// a trace session opens.
class DisplayRefreshRateSource {
public:
    virtual ~DisplayRefreshRateSource() = default;
    // Absent when the current mode cannot be obtained. Any thread.
    virtual std::optional<double> currentRefreshRate() const = 0;
};

// Qt's primary screen. Screens belong to the main thread, so a call from any
// other thread, or from a program without GUI services, finds no mode.
class PrimaryScreenRefreshRate final : public DisplayRefreshRateSource {
public:
    std::optional<double> currentRefreshRate() const override;
};

} // namespace orvan
