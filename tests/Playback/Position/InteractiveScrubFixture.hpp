/*
 * Builds PositionOperations around fakes, so that a test plays the engine, the renderer and the
 * screen by hand and decides when each reply arrives. A scrub sends a seek into commands; answer()
 * settles it, publish() delivers the frame the scrub then asks the view for, and draw() puts it on
 * screen, which may set off the next seek. The counters answered and publishedRequests index the
 * fakes' lists, so replies follow the order of the requests unless a test moves the counters on.
 * serveAll() repeats this round until nothing waits.
 */
#pragma once

// The fixture of interactive scrubs: fakes of the playback, the main view
// (with its scrub cache) and the command worker, on a manual scheduler.
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Position/PositionOperations.hpp"

#include "FakeMainViewPresentation.hpp"
#include "FakePlaybackCommanding.hpp"
#include "FakePositionOperationHost.hpp"
#include "ManualScheduler.hpp"
#include "Policy/AppPolicy.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test::scrubs {

using Progress = ScrubPublicationProgress;
using test::FakeMainViewPresentation;
using test::FakePlaybackCommanding;
using test::FakePositionOperationHost;
using test::ManualScheduler;
using test::names;
using test::TraceCapture;

inline constexpr auto paused = InteractivePositionExecution::pausedPreview;

inline MPVScrubCacheCapabilities fullScrubCache()
{
    MPVScrubCacheCapabilities cache;
    cache.isAvailable = true;
    cache.isEnabled = true;
    cache.supportsRevocableSeeks = true;
    cache.supportsOrderedPreview = true;
    cache.supportsDecodeRetargeting = true;
    cache.supportsDecodePlanning = true;
    cache.supportsJumpPreview = true;
    return cache;
}

class InteractiveScrubs : public ::testing::Test {
protected:
    explicit InteractiveScrubs(MPVScrubCacheCapabilities cache = {})
        : operations(
            host, host->core, host->stablePause, host->mediaLoad, view, commands, [this] { return std::optional(nextRequestID++); }, scheduler, cache)
    {
        host->core->editState().url = "/clip.mp4";
        host->core->editState().mediaKind = MediaKind::video;
        host->core->editState().duration = 120;
        host->core->editState().position = 10;
        host->core->editState().framesPerSecond = 25;
        // Serial 1 is on screen and stands for position 10, which is why a fresh scrub reports the
        // origin { 10, 1 }. A frame without an entry in sampled would have no position given here.
        view->publish(1);
        view->draw(1);
        view->sampled[1] = 10;
    }

    // The ticket takes the domain's revision at the time of the call, so evidence made before
    // domain->invalidate() is out of date afterwards.
    MPVDecoderFrameEvidence evidence(double target, bool accurate) const
    {
        return { MPVDecoderTicket(domain, domain->observationRevision()), 7,
            MPVDecoderFrameEvidence::Seek { target, accurate }, true, target };
    }
    // Needs an active interactive operation, since the result is dereferenced unchecked; tests
    // assert hasInteractiveOperation() first where the scrub could have ended.
    const InteractivePositionOperation& scrub() const { return *operations.activeInteractive(); }
    const Progress::Value& publication() const { return scrub().session.publication.value; }
    std::size_t outstandingCommands() const { return commands->seeks.size() - answered; }

    // The command worker answers the oldest outstanding command; the answer
    // arrives as the main loop delivers it.
    void answer(bool succeeded = true)
    {
        // at() throws when no command is outstanding, so an answer too many fails the test.
        const auto& seek = commands->seeks.at(answered);
        const auto result
            = succeeded ? MPVSeekResult::settled(evidence(seek.target, seek.accurate)) : MPVSeekResult::failed();
        commands->complete(answered++, result);
        QCoreApplication::processEvents();
    }
    // The renderer publishes the frame last asked for, at the given
    // position (its target when none), and the main view draws it.
    std::uint64_t publish(std::optional<double> at = std::nullopt)
    {
        const auto provenance = view->requested.at(publishedRequests++);
        const std::uint64_t serial = ++lastSerial;
        view->publish(serial);
        view->sampled[serial] = at.value_or(provenance.target);
        // The frame belongs to the command answered last, so at least one answer() must come
        // before. The sampled position is entered before the operations hear of the frame.
        const auto& seek = commands->seeks.at(answered - 1);
        operations.framePublished(serial, provenance, evidence(seek.target, seek.accurate));
        return serial;
    }
    void draw(std::uint64_t serial)
    {
        view->draw(serial);
        operations.frameDrawn(serial);
    }
    // Whatever the scrub waits for next, as the engine and the view give it.
    bool serveOnce()
    {
        // A requested frame goes before an outstanding command, and a turn serves one of the two.
        if (publishedRequests < view->requested.size()) {
            draw(publish());
            return true;
        }
        if (outstandingCommands() > 0) {
            answer();
            return true;
        }
        return false;
    }
    void serveAll()
    {
        // The bound ends the test even if the scrub keeps asking for more.
        for (int i = 0; i < 200 && serveOnce(); ++i) {
        }
    }
    // Two equal samples, because a single one does not yet count as a stable engine position.
    void pausedSamples(double position)
    {
        operations.observeEnginePosition(position, true);
        operations.observeEnginePosition(position, true);
    }
    bool called(const std::string& line) const
    {
        return std::find(host->calls.begin(), host->calls.end(), line) != host->calls.end();
    }
    bool viewCalled(const std::string& line) const
    {
        return std::find(view->calls.begin(), view->calls.end(), line) != view->calls.end();
    }

    ManualScheduler scheduler;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    std::shared_ptr<FakePositionOperationHost> host = std::make_shared<FakePositionOperationHost>();
    std::shared_ptr<FakeMainViewPresentation> view = std::make_shared<FakeMainViewPresentation>();
    std::shared_ptr<FakePlaybackCommanding> commands = std::make_shared<FakePlaybackCommanding>();
    std::uint64_t nextRequestID = 1;
    std::size_t answered = 0;
    std::size_t publishedRequests = 0;
    std::uint64_t lastSerial = 1;
    // Declared last: it is built from the members above, and its request identifiers are drawn
    // from nextRequestID.
    PositionOperations operations;
};

class ScrubCachePreviews : public InteractiveScrubs {
protected:
    ScrubCachePreviews()
        : InteractiveScrubs(fullScrubCache())
    {
    }

    // An ordered scrub forward: the cache's previews apply.
    void target(double position)
    {
        // Both tolerances are zero, so the policy leaves no room for a keyframe beside the target.
        operations.replaceInteractiveTarget(position, false, FramePresentationSession::Direction::forward,
            ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
    }
    static CachedScrubPreviewResult frame(std::uint64_t serial, double position)
    {
        return CachedScrubPreviewResult::frame({ serial, PositionAdmissionContracts::PositionEvidence::sampled(position) });
    }
};

} // namespace orvan::test::scrubs
