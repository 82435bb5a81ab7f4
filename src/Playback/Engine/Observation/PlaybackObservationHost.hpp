#pragma once

#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservationScope.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"

#include <cstdint>
#include <string>

namespace orvan {

// What the host of the observation coordinator is doing now, read when a
// reading is asked for and again when it comes back.
struct PlaybackObservationContext {
    MPVPlaybackObservationScope scope;
    // Whether periodic and publication readings may be delivered now.
    bool canAcceptReports = false;
    // Whether a media load waits for readiness readings.
    bool preparingMediaLoad = false;

    // Publication and media-load readings ignore what the host saw of the
    // engine in between, which other readings move.
    MPVPlaybackObservationScope publicationScope() const
    {
        auto publication = scope;
        publication.precedingPosition.reset();
        publication.precedingPause.reset();
        return publication;
    }
};

// The playback engine controller, as the observation coordinator sees it.
// Every member is called on the main thread, with no lock held.
class PlaybackObservationHost {
public:
    virtual ~PlaybackObservationHost() = default;

    virtual PlaybackObservationContext playbackObservationContext() const = 0;
    virtual void playbackObservationReceived(const MPVPlaybackObservation& observation, bool telemetryOnly) = 0;
    // The reading's "time-pos" has been recorded as the publication's position.
    virtual void publicationObservationReceived(const MPVPlaybackObservation& observation, std::uint64_t serial,
        const FramePublicationOrigin& origin)
        = 0;
    virtual void mediaLoadObservationReceived(const MPVPlaybackObservation& observation, const std::string& trigger) = 0;
};

// The main video view's frame publications, as far as the coordinator needs
// them: which publication a serial names and which playback time it shows.
// Main thread; each call takes and releases the pipeline's lock itself.
class PlaybackObservationFramePublications {
public:
    virtual ~PlaybackObservationFramePublications() = default;

    // Absent once the serial's slot has been reused.
    virtual std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const = 0;
    // False when the serial no longer names a publication of that origin.
    virtual bool recordObservedPosition(double position, std::uint64_t serial, const FramePublicationOrigin& origin) = 0;
    virtual std::uint64_t latestFramePublicationSerial() const = 0;
    // The position of the serial in any media session.
    virtual std::optional<double> sampledPosition(std::uint64_t serial) const = 0;
};

} // namespace orvan
