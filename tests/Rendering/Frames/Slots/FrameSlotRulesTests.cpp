/*
 * Checks the rules that decide when a frame is rendered anew and which slot it may be written to.
 * The configuration and the engine flags are tested as tables of input and result. Slot
 * reservation is tested on a bare pipeline state that each test fills by hand, with no render
 * queue or backend. A reservation changes that state by marking the slot as being written, so
 * later calls in a test depend on earlier ones.
 */
#include "FramePipelineTestSupport.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"
#include "Rendering/Publication/FrameSlotReservation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

TEST(FrameRenderConfiguration, GenerationAndForcedRenderFollowTheRule)
{
    struct Case {
        std::string name;
        // The three values are the enabled flag, the size and the generation.
        FrameRenderConfiguration before;
        bool enabled;
        FrameRenderSize size;
        bool coreChanged;
        bool preserving;
        // The value configure returns. In these rows it is true only when the result is enabled
        // with a usable size and the core, the enabled flag or the size changed outside a live
        // resize.
        bool forced;
        FrameRenderConfiguration after;
    };
    const FrameRenderSize small { 320, 240 };
    const FrameRenderSize large { 1280, 720 };
    // The generation goes from 4 to 5 when the core changes or rendering is switched on or off,
    // and size alone leaves it. A live resize keeps the old size, unless that was empty: 0 by 240
    // gives way to 1280 by 720 without a forced render. Switching on takes the new size even
    // during a live resize.
    const std::vector<Case> cases {
        { "core change enables", { false, {}, 4 }, true, large, true, false, true, { true, large, 5 } },
        { "core change while disabled", { true, small, 4 }, false, large, true, true, false, { false, large, 5 } },
        { "live resize keeps size", { true, small, 4 }, true, large, false, true, false, { true, small, 4 } },
        { "live resize from nothing", { true, { 0, 240 }, 4 }, true, large, false, true, false, { true, large, 4 } },
        { "resize renders again", { true, small, 4 }, true, large, false, false, true, { true, large, 4 } },
        { "same size", { true, large, 4 }, true, large, false, false, false, { true, large, 4 } },
        { "resize to nothing", { true, small, 4 }, true, { 0, 240 }, false, false, false, { true, { 0, 240 }, 4 } },
        { "resize while disabled", { false, small, 4 }, false, large, false, false, false, { false, large, 4 } },
        { "enable", { false, small, 4 }, true, large, false, true, true, { true, large, 5 } },
        { "disable", { true, small, 4 }, false, {}, false, false, false, { false, {}, 5 } },
    };
    // Copied because configure changes the configuration in place, and the table is const.
    for (auto entry : cases) {
        EXPECT_EQ(entry.before.configure(entry.enabled, entry.size, entry.coreChanged, entry.preserving), entry.forced)
            << entry.name;
        EXPECT_EQ(entry.before, entry.after) << entry.name;
    }
}

TEST(FramePublicationUpdate, ReadsTheEngineFlags)
{
    EXPECT_EQ(framePublicationUpdate(std::nullopt), FramePublicationUpdate::unavailable);
    // The lowest bit marks a frame as present, and 6 is 2 + 4 without it. In 7 the redraw bit 2
    // wins over the repeat bit 4, 5 is a plain repeat, and the extra 8 in 9 does not stop it from
    // being a new frame.
    EXPECT_EQ(framePublicationUpdate(std::uint64_t { 6 }), FramePublicationUpdate::unavailable);
    EXPECT_EQ(framePublicationUpdate(std::uint64_t { 7 }), FramePublicationUpdate::redraw);
    EXPECT_EQ(framePublicationUpdate(std::uint64_t { 5 }), FramePublicationUpdate::repeated);
    EXPECT_EQ(framePublicationUpdate(std::uint64_t { 9 }), FramePublicationUpdate::newFrame);
    EXPECT_EQ(framePublicationUpdate("repeated"), FramePublicationUpdate::repeated);
}

// One reason for slot 0 to be protected, applied to an empty state so that no other reason can
// hide a missing check. The name becomes part of the test's name, for which GoogleTest allows only
// letters, digits and underscores.
struct ProtectionCase {
    std::string name;
    std::function<void(FramePipelineState&)> protectSlotZero;
};

class SlotReservation : public ::testing::TestWithParam<ProtectionCase> { };

TEST_P(SlotReservation, ProtectedSlotIsPassedOver)
{
    FramePipelineState state;
    GetParam().protectSlotZero(state);
    EXPECT_TRUE(FrameSlotReservation::isProtected(state, 0));
    // Slot 0 is skipped and the next free one is chosen. The reservation also marks slot 1 as
    // being written, which keeps a second call from handing it out again.
    EXPECT_EQ(FrameSlotReservation::reserveWritableSlot(state), 1);
    EXPECT_TRUE(state.slot(1).content.isWriting());
}

// Lives at namespace scope because the lambdas in the table below capture nothing.
const auto domain = makeDomain();

INSTANTIATE_TEST_SUITE_P(EachProtection, SlotReservation,
    ::testing::Values(
        ProtectionCase { "published", [](auto& state) { state.publishedSlot = 0; } },
        ProtectionCase { "held", [](auto& state) { state.heldPresentationSlot = 0; } },
        ProtectionCase { "stepRollback", [](auto& state) { state.stepRollbackSlot = 0; } },
        ProtectionCase { "retained", [](auto& state) { state.retainedPresentationSlot = 0; } },
        ProtectionCase { "leased",
            [](auto& state) {
                const auto capture = positionCapture(domain, 1);
                // The lease accepts a publication only for a capture it expects, so expect has to
                // come first. The publication then protects slot 0 under serial 1.
                state.causalPublicationLease.expect(capture.provenance, capture.evidence);
                state.causalPublicationLease.publish(capture, 0, 1);
            } },
        ProtectionCase { "mainDrawn", [](auto& state) { state.drawnPresentation.record(FramePresentationSurface::main, 0, 1); } },
        ProtectionCase { "readers", [](auto& state) { state.slot(0).readers = 1; } },
        ProtectionCase { "writing", [](auto& state) { state.slot(0).content = FrameSlotContent::writing(); } }),
    [](const auto& info) { return info.param.name; });

TEST(SlotReservationRules, RetainedPictureLiftsTheLatestPublicationsProtection)
{
    FramePipelineState state;
    state.publishedSlot = 0;
    state.slot(0).content = FrameSlotContent::published(4);
    // With slot 1 retained, the published slot 0 may be written. Without this line it would be
    // passed over, as in the published case above.
    state.retainedPresentationSlot = 1;
    state.drawnPresentation.record(FramePresentationSurface::projection, 2, 3);
    EXPECT_EQ(FrameSlotReservation::reserveWritableSlot(state), 0);
    EXPECT_EQ(state.slotHolding(4), std::nullopt) << "the old publication is gone once the slot is written";
    // Slot 0 is being written by now and slot 1 is retained, which leaves slot 2 although the
    // projection has drawn it. Only a picture drawn on the main surface protects its slot.
    EXPECT_EQ(FrameSlotReservation::reserveWritableSlot(state), 2) << "the projection's picture is not protected";
}

TEST(SlotReservationRules, NoSlotWhenAllAreProtected)
{
    // Slots 0 to 4 are each protected for a different reason, so the search runs out of slots.
    FramePipelineState state;
    state.publishedSlot = 0;
    state.heldPresentationSlot = 1;
    state.stepRollbackSlot = 2;
    state.drawnPresentation.record(FramePresentationSurface::main, 3, 0);
    state.slot(4).readers = 2;
    EXPECT_EQ(FrameSlotReservation::reserveWritableSlot(state), std::nullopt);
    // A failed reservation must leave no slot marked as being written, or that slot would stay
    // blocked with nobody to finish it.
    for (const auto& slot : state.frameSlots)
        EXPECT_FALSE(slot.content.isWriting());
}

} // namespace
} // namespace orvan
