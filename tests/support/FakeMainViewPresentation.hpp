/*
 * Stands in for the main view in tests by tracking which frame serial is newest, which is drawn
 * and which is held, and by whom. A test plays the renderer through `publish` and `draw`, while
 * the code under test takes, moves and releases the hold through the overrides. Those check
 * `owner` and the switches, update `held`, and mostly append a line to `calls`, so a test can
 * compare the order of steps. Arguments too detailed for a line go to separate lists such as
 * `cacheLookups` and `decodePlans`. There is no lock, so calls from several threads need outside
 * synchronization.
 */
#pragma once

#include "Playback/MainView/MainViewPresentation.hpp"

#include "FakePositionOperationHost.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

// The main video view reduced to its serials, its one hold and the causal
// publications asked of it, with the pipeline's hold rules: a settled-pause
// hold only while nothing is held and the expected serial is the newest and
// the drawn one; a release only by the holder (or by anyone without an
// owner). Position requests are written down as lines.
class FakeMainViewPresentation final : public MainViewPresentation {
public:
    FramePresentationTraceSnapshot traceSnapshot() const override
    {
        // `held` is reported only while there is an owner, because `acceptPositionPublication`
        // without a holder can set it when nobody owns the hold.
        return { owner ? held : std::nullopt, latest, drawn,
            owner ? std::string(owner->diagnosticsDescription()) : "mpvLatest" };
    }
    std::optional<FramePresentationHoldOwner> presentationHoldOwner() const override { return owner; }

    FramePresentationHold holdPresentation(const FramePresentationHoldOwner& newOwner) override
    {
        // Only the first hold picks a picture, the drawn one. With 4 drawn and 6 newest, 4 is
        // held, and a second owner taking over keeps 4 even if 6 has been drawn since. If nothing
        // was drawn, the hold starts without a serial.
        if (!owner) {
            held = drawn;
        }
        owner = newOwner;
        calls.push_back("hold " + std::string(newOwner.diagnosticsDescription()));
        return { held, latest, drawn };
    }
    std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& newOwner,
        std::uint64_t expectedLatestSerial) override
    {
        // Counted before the checks, so refused attempts show here; neither outcome adds a line to
        // `calls`.
        ++settledHoldAttempts;
        // With 7 expected and newest but 6 still drawn, the hold is refused and nothing changes.
        // It works once `draw(7)` has run.
        if (owner || latest != expectedLatestSerial || drawn != expectedLatestSerial) {
            return std::nullopt;
        }
        owner = newOwner;
        held = latest;
        // The checks above proved the newest and drawn serials equal, so one value serves for all
        // three fields.
        return FramePresentationHold { latest, latest, latest };
    }
    void releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& released, bool showLatest) override
    {
        // A release by someone other than the holder, or with nothing held, changes nothing and
        // leaves no line, so each "release" in `calls` stands for a hold that really ended.
        if (owner && (!released || owner == released)) {
            owner.reset();
            held.reset();
            calls.push_back("release");
            releaseShowedLatest = showLatest;
        }
    }
    bool revealPresentation(const FramePresentationHoldOwner& holder, std::uint64_t publicationSerial) override
    {
        // An empty `owner` differs from any holder, so this also refuses when nothing is held.
        // Unlike pinning and accepting, revealing does not depend on `acceptsPublications`.
        if (owner != holder) {
            return false;
        }
        held = publicationSerial;
        calls.push_back("reveal " + std::to_string(publicationSerial));
        return true;
    }
    std::uint64_t establishMovementPublicationBaseline(const TransportOperationToken&) override
    {
        calls.push_back("baseline " + std::to_string(latest));
        // The newest serial at the time of the call; a later `publish` does not alter what was
        // returned.
        return latest;
    }

    void publishCurrentFrame(const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence&) override
    {
        // Only notes the request. No serial moves until the test calls `publish`, and the held
        // picture stays until a publication is accepted, pinned or revealed.
        requested.push_back(provenance);
        calls.push_back("publish " + std::string(rawValue(provenance.stage)));
    }
    bool acceptPositionPublication(const std::optional<FramePresentationHoldOwner>& holder,
        const PositionPublicationProvenance&, std::uint64_t publicationSerial) override
    {
        // A named holder must be the current owner, while an empty one skips that check and may
        // set `held` with no hold in place. A refusal leaves no line.
        if (!acceptsPublications || (holder && owner != holder)) {
            return false;
        }
        held = publicationSerial;
        calls.push_back("accept " + std::to_string(publicationSerial));
        return true;
    }
    void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence&) override
    {
        calls.push_back("discard " + std::to_string(serial));
    }
    void discardPositionPublications(const PositionOperationToken& token) override
    {
        // Written down only; earlier entries in `requested` and the held serial stay as they are.
        calls.push_back("discardAll #" + std::to_string(token.generation().rawValue()));
    }

    bool transferPresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
        std::optional<std::uint64_t> retaining) override
    {
        // Logged before the checks, so a refused transfer appears too, for example "transfer
        // retaining 12". The serial to retain goes no further than this line.
        calls.push_back("transfer" + (retaining ? " retaining " + std::to_string(*retaining) : std::string()));
        if (!transfersHolds || owner != from) {
            return false;
        }
        // Only the owner changes; the held picture passes to the new owner as it is.
        owner = to;
        return true;
    }
    bool pinPresentation(const FramePresentationHoldOwner& holder, std::uint64_t publicationSerial) override
    {
        if (!acceptsPublications || owner != holder) {
            return false;
        }
        // Pinning moves the hold to this serial, whereas the retain functions check the same
        // conditions and leave `held` alone.
        held = publicationSerial;
        calls.push_back("pin " + std::to_string(publicationSerial));
        return true;
    }
    bool retainPresentation(const FramePresentationHoldOwner& holder, std::uint64_t publicationSerial) override
    {
        if (!acceptsPublications || owner != holder) {
            return false;
        }
        calls.push_back("retain " + std::to_string(publicationSerial));
        return true;
    }
    bool retainPositionPublication(const FramePresentationHoldOwner& holder, const PositionPublicationProvenance&,
        std::uint64_t publicationSerial) override
    {
        if (!acceptsPublications || owner != holder) {
            return false;
        }
        // Same wording as `retainPresentation`, so `calls` does not tell which of the two was
        // used.
        calls.push_back("retain " + std::to_string(publicationSerial));
        return true;
    }
    void discardRetainedPresentation(const FramePresentationHoldOwner&) override { calls.push_back("discardRetained"); }
    bool followHeldPictureRedraws(const FramePresentationHoldOwner& follower) override
    {
        calls.push_back("followRedraws");
        // The line is added whether or not the follower owns the hold; only the answer differs.
        return owner == follower;
    }
    std::optional<double> sampledPosition(std::optional<std::uint64_t> serial,
        const std::optional<MediaSessionID>&) const override
    {
        // A missing serial is mapped to `end()`, so it takes the same exit as an unknown one. The
        // media session plays no part in the lookup.
        const auto found = serial ? sampled.find(*serial) : sampled.end();
        return found == sampled.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const override
    {
        const auto found = origins.find(serial);
        return found == origins.end() ? std::nullopt : std::optional(found->second);
    }

    // The scrub cache answers from `previews` in order, a miss once they run out.
    CachedScrubPreviewResult previewCachedScrubFrame(const FramePresentationHoldOwner&, double target,
        double frameInterval, double prefetchLead, std::optional<double> orderedFrom, bool allowsPartialCoverage,
        bool refresh) override
    {
        // Stored before the answer is chosen, so lookups that miss are included.
        cacheLookups.push_back({ target, frameInterval, prefetchLead, orderedFrom, allowsPartialCoverage, refresh });
        calls.push_back("preview " + FakePositionOperationHost::number(target) + (allowsPartialCoverage ? " partial" : "")
            + (prefetchLead > 0 ? " lead" : ""));
        if (previews.empty()) {
            return CachedScrubPreviewResult::miss();
        }
        // Copied because `pop_front` destroys the queued element, and the picture is still needed
        // below.
        const auto result = previews.front();
        previews.pop_front();
        // A cached picture acts as a new publication that is held at once, and its position
        // becomes available to `sampledPosition`. `drawn` stays behind until the test calls
        // `draw`. Ownership is not checked, and a result without a picture leaves the serials
        // alone.
        if (const auto& picture = result.picture()) {
            latest = picture->serial;
            held = picture->serial;
            sampled[picture->serial] = picture->position();
        }
        return result;
    }
    void publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence&) override
    {
        appDrivenRequested.push_back(provenance);
        calls.push_back("capture " + FakePositionOperationHost::number(provenance.target));
    }
    bool pinAppDrivenMovementLease(const FramePresentationHoldOwner& holder,
        const AppDrivenMovementPublicationProvenance&, std::uint64_t publicationSerial) override
    {
        // Same conditions as `pinPresentation`; the separate "pinLease" line shows that the
        // app-driven path was taken.
        if (!acceptsPublications || owner != holder) {
            return false;
        }
        held = publicationSerial;
        calls.push_back("pinLease " + std::to_string(publicationSerial));
        return true;
    }
    bool retainAppDrivenMovementLease(const FramePresentationHoldOwner& holder,
        const AppDrivenMovementPublicationProvenance&, std::uint64_t publicationSerial) override
    {
        if (!acceptsPublications || owner != holder) {
            return false;
        }
        calls.push_back("retainLease " + std::to_string(publicationSerial));
        return true;
    }
    void discardApplicationDrivenPublication(const PreviewOperationToken& request) override
    {
        calls.push_back("discardRequest #" + std::to_string(request.generation().rawValue()));
    }

    // Leaves the answers queued in `previews` in place.
    void cancelCachedScrubPrefetch(const FramePresentationHoldOwner&) override { calls.push_back("cancelPrefetch"); }
    void updateScrubDecodeTarget(const FramePresentationHoldOwner&, double runningTarget, double target,
        double displayed, double frameInterval, double pixelTolerance, bool allowsRestart) override
    {
        // The values follow the field order of `DecodePlan`, where the running target comes fifth,
        // not the parameter order. Nearly all are doubles, so a swap would still compile.
        decodePlans.push_back({ target, displayed, frameInterval, pixelTolerance, runningTarget, allowsRestart });
        calls.push_back("retarget " + FakePositionOperationHost::number(target) + (allowsRestart ? " restart" : ""));
    }
    void planScrubDecode(const FramePresentationHoldOwner&, double target, double displayed, double frameInterval,
        double pixelTolerance) override
    {
        // The empty running target is what sets a fresh plan apart from a retarget in
        // `decodePlans`.
        decodePlans.push_back({ target, displayed, frameInterval, pixelTolerance, std::nullopt, false });
        calls.push_back("plan " + FakePositionOperationHost::number(target));
    }
    std::optional<double> consumeScrubDecodeKeyframe(const FramePresentationHoldOwner&, double) override
    {
        // Hands the keyframe out once and empties it, so a second call gets nothing until the test
        // sets another. No line is logged.
        return std::exchange(decodeKeyframe, std::nullopt);
    }
    std::optional<ScrubGOPRetirement> consumeScrubGOPRetirement(const FramePresentationHoldOwner&, double) override
    {
        return std::nullopt;
    }
    bool offerScrubRelease(const PositionOperationToken&, double, double) override
    {
        calls.push_back("offerRelease");
        // The answer is whatever the test has set; the offer itself does not end the hold.
        return acceptsRelease;
    }
    void clearScrubDecodeTarget(const FramePresentationHoldOwner&) override { calls.push_back("clearDecode"); }

    // A publication of the engine's renderer, and its draw on the main view.
    void publish(std::uint64_t serial) { latest = serial; }
    // Independent of `publish`: drawing does not raise `latest`, so a test calls both to reach a
    // settled state.
    void draw(std::uint64_t serial) { drawn = serial; }

    std::uint64_t latest = 0;
    std::optional<std::uint64_t> drawn {};
    // Can differ from both serials above, since `revealPresentation` and the pin functions take
    // whatever serial they are given.
    std::optional<std::uint64_t> held {};
    std::optional<FramePresentationHoldOwner> owner {};
    // When false, the accept, pin and retain functions, including the lease ones, refuse even the
    // rightful owner.
    bool acceptsPublications = true;
    bool transfersHolds = true;
    bool acceptsRelease = false;
    // Whether the last release of a hold drew the newest publication.
    std::optional<bool> releaseShowedLatest {};
    int settledHoldAttempts = 0;
    // Filled by the test, and by `previewCachedScrubFrame` for each picture it returns.
    std::map<std::uint64_t, double> sampled;
    std::map<std::uint64_t, FramePublicationOrigin> origins;
    std::deque<CachedScrubPreviewResult> previews;
    std::optional<double> decodeKeyframe {};
    std::vector<PositionPublicationProvenance> requested;
    std::vector<AppDrivenMovementPublicationProvenance> appDrivenRequested;
    // One shared log in call order. Plain queries, settled-pause holds and most refusals add
    // nothing to it.
    std::vector<std::string> calls;

    // What the scrub cache was asked, argument by argument.
    struct CacheLookup {
        double target;
        double frameInterval;
        double prefetchLead;
        std::optional<double> orderedFrom;
        bool allowsPartialCoverage;
        bool refresh;
    };
    std::vector<CacheLookup> cacheLookups;
    // A decode planned (no running target) or moved on to a new target.
    struct DecodePlan {
        double target;
        double displayed;
        double frameInterval;
        double pixelTolerance;
        std::optional<double> runningTarget;
        bool allowsRestart;
    };
    std::vector<DecodePlan> decodePlans;
};

} // namespace orvan::test
