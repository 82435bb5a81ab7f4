#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"

namespace orvan {

double PlaybackPlayheadPresentation::position(double time, double duration, double reportedPosition) const
{
    if (const auto* paused = source.as<PlaybackPlayheadSource::Paused>()) {
        return paused->anchor.position;
    }
    if (const auto* logical = source.as<PlaybackPlayheadSource::Logical>()) {
        return logical->position;
    }
    if (source.as<PlaybackPlayheadSource::SettlingPause>()) {
        return settlingPausePosition(reportedPosition);
    }
    const auto& clockSource = std::get<PlaybackPlayheadSource::PrimaryClock>(source.value);
    return primaryClockPosition(time, clockSource.rate, duration, reportedPosition);
}

double PlaybackPlayheadPresentation::primaryClockPosition(double time, double rate, double duration,
    double reportedPosition) const
{
    double result = reportedPosition;
    if (clock) {
        double projected = clock->projectedPosition(time, rate);
        if (clock->minimumPosition && *clock->minimumPosition > projected) {
            projected = *clock->minimumPosition;
        }
        // A projection that is not a number is drawn at the start rather
        // than handed to the views.
        if (!(projected >= 0)) {
            projected = 0;
        }
        if (projected >= duration) {
            projected = duration;
        }
        result = projected;
    }
    // The forward-pause floor only holds back motion toward it; backward
    // motion must be free to go below what was drawn.
    if (rate > 0 && minimumPosition && *minimumPosition > result) {
        result = *minimumPosition;
    }
    return result;
}

double PlaybackPlayheadPresentation::settlingPausePosition(double reportedPosition) const
{
    // The last observed position, not a projection: the engine is stopping.
    double result = clock ? clock->position : reportedPosition;
    if (minimumPosition && *minimumPosition > result) {
        result = *minimumPosition;
    }
    return result;
}

} // namespace orvan
