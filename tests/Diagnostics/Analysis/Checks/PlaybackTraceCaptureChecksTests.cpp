/*
 * Feeds short, hand-made playback traces to the capture checks and compares the issues they
 * report. The builders below make one record each, with identities that fit together by default. A
 * case breaks one link by changing, dropping or reordering a record, and numbered() turns the list
 * into a trace whose order matters to the checks. Most cases compare only the names of the broken
 * invariants, a few also the record number and message.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceCaptureChecks.hpp"

#include "TraceRecordBuilder.hpp"

#include <gtest/gtest.h>

namespace orvan::test {
namespace {

std::vector<Issue> captureIssues(const Records& records)
{
    return PlaybackTraceCaptureChecks::check(records);
}

// The receipt that a seek's picture is measured against. It matches seekTexture() on three values:
// request 12 equals the texture's nativeCommandID, and both name core A and boundary 7. Another
// boundary, such as 6, breaks only that link.
Rec seekEvidence(std::uint64_t boundary = 7)
{
    return std::move(Rec("frame.seekEvidenceEstablished").request(12).with("decoderCore", "A").with("decoderBoundary", boundary));
}

Rec seekTexture(std::uint64_t serial = 30)
{
    return std::move(Rec("render.texturePublished").serial(serial).with("provenanceKind", "seek-boundary-capture").with("decoderCore", "A").with("decoderBoundary", 7).with("nativeCommandID", 12));
}

Rec mainDraw(std::uint64_t serial)
{
    return std::move(Rec("render.draw").serial(serial).with("surface", "main"));
}

// The receipt must come before the texture and still hold when it is published. A new boundary on
// core A revokes it, one on core B does not. A native capture request for the same command, core
// and boundary leaves the seek without its receipt, and a texture not labelled as a capture needs
// none.
TEST(CaptureChecks, SeekCaptureMustMatchAnEstablishedReceiptOfItsBoundary)
{
    struct Case {
        const char* what;
        Records records;
        Names issues;
    };
    const Case cases[] = {
        { "matching receipt", numbered({ seekEvidence(), seekTexture() }), {} },
        { "no receipt", numbered({ seekTexture() }), { "capture-missing-receipt" } },
        { "receipt of another boundary", numbered({ seekEvidence(6), seekTexture() }), { "capture-missing-receipt" } },
        { "boundary revoked before publication",
            numbered({ seekEvidence(), Rec("decoder.mutationBoundary").with("decoderCore", "A").with("decoderBoundary", 8),
                seekTexture() }),
            { "capture-after-revocation" } },
        { "boundary of another core", numbered({ seekEvidence(), Rec("decoder.commandBoundary").with("decoderCore", "B").with("decoderBoundary", 8), seekTexture() }), {} },
        { "unlabelled texture", numbered({ Rec("render.texturePublished").serial(30).with("provenanceKind", "playback") }), {} },
        { "a native-step receipt does not prove a seek capture",
            numbered({ seekEvidence(), Rec("frame.nativeCaptureRequested").request(12).with("decoderCore", "A").with("decoderBoundary", 7), seekTexture() }),
            { "capture-missing-receipt" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(invariants(captureIssues(c.records)), c.issues) << c.what;
}

TEST(CaptureChecks, LabelledCapturesMustCarryTheirIdentities)
{
    auto withoutCommand = numbered({ seekEvidence(), seekTexture() });
    // Index 1 is the second record, the texture. Records are numbered from 1, so the issue
    // expected below names record 2.
    withoutCommand[1].payload.erase("nativeCommandID");
    EXPECT_EQ(captureIssues(withoutCommand),
        (std::vector<Issue> { { "capture-missing-evidence", 2,
            "A seek-labelled publication lacks core, boundary or native command identity." } }));

    auto floatingBoundary = numbered({ seekEvidence(), seekTexture() });
    // A boundary is a whole number. 7.5 counts as missing and is not cut down to 7, which would
    // match the receipt.
    floatingBoundary[1].payload["decoderBoundary"] = 7.5;
    EXPECT_EQ(invariants(captureIssues(floatingBoundary)), Names { "capture-missing-evidence" });

    // with() replaces a value already set, so this is the seek's texture under another label. It
    // carries core, boundary and command, and only the attempt is missing.
    const auto nativeWithoutAttempt
        = numbered({ Rec(seekTexture()).with("provenanceKind", "native-frame-step-capture") });
    EXPECT_EQ(captureIssues(nativeWithoutAttempt),
        (std::vector<Issue> { { "capture-missing-evidence", 1, "A native-step capture lacks its capture-attempt identity." } }));
}

// A native step of operation 5 at 8.25: its capture request, the texture of
// serial 41, the main draw and the completion.
Rec captureRequest(const char* attempt = "attempt-1")
{
    // Opens an attempt. The attempt ID ties the request to its texture, while operation 5 and
    // position 8.25 tie it to the completion.
    return std::move(Rec("frame.nativeCaptureRequested").op(5).pos(8.25).request(12).with("captureAttemptID", attempt).with("decoderCore", "A").with("decoderBoundary", 7));
}

Rec stepTexture(const char* attempt = "attempt-1")
{
    return std::move(Rec(seekTexture(41)).with("provenanceKind", "native-frame-step-capture").with("captureAttemptID", attempt));
}

Rec stepCompletion()
{
    // Claims that the step ended on serial 41 and needed a capture for it. The check tests this
    // claim against the request, texture and draws before it.
    return std::move(Rec("frame.discreteCompleted").op(5).pos(8.25).serial(41).with("requiresNativeCapture", true));
}

// The same step landing on the cached picture of serial 41 shown for it.
Rec cachedStepPicture()
{
    return std::move(Rec("render.texturePublished").serial(41).with("provenanceKind", "cached-scrub-preview"));
}

Rec landedOnCachedPicture()
{
    return std::move(Rec(stepCompletion()).with("requiresNativeCapture", false).with("landedOnCachedPreview", true));
}

// At the completion, the picture last drawn on the main surface must be the capture of the attempt
// still pending, at the completed position. A newer request replaces the attempt, and a rejection
// cancels it only if it names the same ID. A step said to have landed on a cached picture needs
// that picture drawn last instead. A draw that names its own provenance is taken at its word,
// otherwise the texture published under the serial decides.
TEST(CaptureChecks, NativeStepMustEndWithItsOwnCaptureDrawn)
{
    struct Case {
        const char* what;
        Records records;
        Names issues;
    };
    const Case cases[] = {
        { "captured and drawn", numbered({ captureRequest(), stepTexture(), mainDraw(41), stepCompletion() }), {} },
        { "a later frame drawn", numbered({ captureRequest(), stepTexture(), mainDraw(41), mainDraw(42), stepCompletion() }),
            { "native-frame-step-without-capture" } },
        { "a draw on another surface does not count",
            numbered({ captureRequest(), stepTexture(), mainDraw(41), Rec("render.draw").serial(42).with("surface", "preview"),
                stepCompletion() }),
            {} },
        { "superseded by a newer attempt",
            numbered({ captureRequest(), stepTexture(), mainDraw(41), captureRequest("attempt-2"), stepCompletion() }),
            { "native-frame-step-without-capture" } },
        { "the pending attempt was rejected",
            numbered({ captureRequest(), stepTexture(), mainDraw(41),
                Rec("frame.nativeCaptureRejected").op(5).with("captureAttemptID", "attempt-1"), stepCompletion() }),
            { "native-frame-step-without-capture" } },
        { "a stale rejection keeps the attempt",
            numbered({ captureRequest(), stepTexture(), mainDraw(41),
                Rec("frame.nativeCaptureRejected").op(5).with("captureAttemptID", "attempt-0"), stepCompletion() }),
            {} },
        { "completed at another position",
            numbered({ captureRequest(), stepTexture(), mainDraw(41), Rec(stepCompletion()).pos(8.3) }),
            { "native-frame-step-without-capture" } },
        { "texture of another attempt",
            numbered({ captureRequest(), stepTexture("attempt-9"), mainDraw(41), stepCompletion() }),
            { "capture-missing-receipt", "native-frame-step-without-capture" } },
        { "completion that needs no capture", numbered({ Rec(stepCompletion()).with("requiresNativeCapture", false) }), {} },
        { "landed on its cached picture, drawn last",
            numbered({ cachedStepPicture(), mainDraw(41), landedOnCachedPicture() }), {} },
        { "landed on a cached picture not drawn last",
            numbered({ cachedStepPicture(), mainDraw(41), mainDraw(42), landedOnCachedPicture() }),
            { "cached-step-preview-not-drawn" } },
        { "landed on a cached picture drawn again, its draw naming it",
            numbered({ cachedStepPicture(), mainDraw(41), mainDraw(42),
                Rec(mainDraw(41)).with("provenanceKind", "cached-scrub-preview"), landedOnCachedPicture() }),
            {} },
        { "landed on an engine frame whose draw names it",
            numbered({ cachedStepPicture(), Rec(mainDraw(41)).with("provenanceKind", "native-frame-step-capture"),
                landedOnCachedPicture() }),
            { "cached-step-preview-not-drawn" } },
        { "landed on an engine frame said to be cached",
            numbered({ captureRequest(), stepTexture(), mainDraw(41), landedOnCachedPicture() }),
            { "cached-step-preview-not-drawn" } },
    };
    // A texture of another attempt expects two issues, since the texture lacks a receipt and the
    // step is then left without a capture.
    for (const Case& c : cases)
        EXPECT_EQ(invariants(captureIssues(c.records)), c.issues) << c.what;
}

// A logical pause at 4.0 proven by the accurate, paused seek capture of
// serial 30 drawn on the main surface.
Records logicalPause(bool pausedCapture, std::optional<std::uint64_t> anchorSerial, bool requiresVideoFrame)
{
    // The three parameters are the links a case can break: whether the seek was captured paused,
    // which serial the anchor names, if any, and whether the anchor demands a video frame.
    // Position 4.0 is shared by the seek and the anchor.
    Rec anchor("anchor.stableEstablished");
    anchor.pos(4.0).with("reason", "logicalPause").with("requiresVideoFrame", requiresVideoFrame);
    if (anchorSerial)
        anchor.serial(*anchorSerial);
    return numbered({ Rec(seekEvidence()).requested(4.0).with("accurate", true).with("pausedCapture", pausedCapture),
        seekTexture(), mainDraw(30), anchor });
}

TEST(CaptureChecks, LogicalPauseMustShowItsExactStoppedDestination)
{
    EXPECT_TRUE(captureIssues(logicalPause(true, 30, true)).empty());
    EXPECT_TRUE(captureIssues(logicalPause(true, 30, false)).empty());
    // Without a serial, the pause passes only because no video frame is required. The next case
    // requires one and fails on record 4, the anchor.
    EXPECT_TRUE(captureIssues(logicalPause(true, std::nullopt, false)).empty());
    EXPECT_EQ(captureIssues(logicalPause(true, std::nullopt, true)),
        (std::vector<Issue> { { "logical-pause-without-final-frame", 4,
            "Pause was declared stable without drawing its exact stopped destination." } }));
    // Requiring no frame does not excuse an anchor that names one. Serial 30 was not captured
    // paused here, and in the next case serial 31 is not the one captured and drawn.
    EXPECT_EQ(invariants(captureIssues(logicalPause(false, 30, false))), Names { "logical-pause-without-final-frame" });
    EXPECT_EQ(invariants(captureIssues(logicalPause(true, 31, false))), Names { "logical-pause-without-final-frame" });

    auto ordinary = logicalPause(true, std::nullopt, true);
    // The same trace failed above as a logical pause. The reason alone decides whether the rule
    // applies.
    ordinary.back().payload["reason"] = "ordinaryPause";
    EXPECT_TRUE(captureIssues(ordinary).empty());
}

TEST(CaptureChecks, EmptyTraceHasNoIssues)
{
    EXPECT_TRUE(captureIssues({}).empty());
}

} // namespace
} // namespace orvan::test
