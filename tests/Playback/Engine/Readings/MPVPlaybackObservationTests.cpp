/*
 * Checks which engine properties a playback reading asks for, in what order, and what it makes of
 * the answers. Most tests go through the fixture, which hands the reading a scripted reader, a
 * manual clock and a decoder domain in place of a live engine. Because the script can run a hook
 * at each property read, a test can move the clock or invalidate the domain partway through a
 * reading. The remaining tests do without the script: one puts the standard reader on a fake
 * engine, and others build observations and scopes by hand to check typed access, colour names and
 * equality.
 */
#include "FakeMPVClientAPI.hpp"
#include "ManualClock.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservationScope.hpp"
#include "Playback/Engine/Readings/MPVVideoColorObservation.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Request = MPVPlaybackObservation::Request;
using Value = std::optional<MPVPlaybackPropertyValue>;

// A reader that answers from a table (a queue of answers per name, the last
// one repeating) and remembers what it was asked, in order.
class ScriptedReader {
public:
    // Replaces whatever is left of an earlier queue for the name, so a table-driven test can
    // script the same property afresh for each row.
    void answer(const std::string& name, std::vector<Value> answers) { answers_[name] = { answers.begin(), answers.end() }; }

    // The returned function captures this object, so the script must outlive every reading that
    // uses it.
    MPVPlaybackPropertyReader reader()
    {
        return [this](mpv_handle*, const MPVPlaybackProperty& property) -> Value {
            // Noted before the hook and the lookup, so a property that gets no answer still counts
            // as asked.
            asked.push_back(property.name);
            if (onRead)
                onRead(property);
            auto found = answers_.find(property.name);
            if (found == answers_.end() || found->second.empty())
                return defaultAnswer(property);
            Value next = found->second.front();
            // The last answer stays in the queue and repeats. Scripting { true, false } gives true
            // once and then false for every later read, while a single answer serves all reads.
            if (found->second.size() > 1)
                found->second.pop_front();
            return next;
        };
    }

    std::vector<std::string> asked;
    std::function<void(const MPVPlaybackProperty&)> onRead;

private:
    // Gives each form a value of its own type, so a property a test does not care about reads
    // successfully and cannot cut a reading short.
    static Value defaultAnswer(const MPVPlaybackProperty& property)
    {
        switch (property.form) {
        case MPVPlaybackProperty::Form::real:
            return 1.5;
        case MPVPlaybackProperty::Form::integer:
            return std::int64_t(1);
        case MPVPlaybackProperty::Form::flag:
            return false;
        case MPVPlaybackProperty::Form::string:
            return MPVPlaybackPropertyValue(std::string("text"));
        }
        return std::nullopt;
    }

    std::map<std::string, std::deque<Value>> answers_;
};

class PlaybackObservation : public ::testing::Test {
protected:
    // The handle is null because the scripted reader ignores it. Passing false for withDomain
    // takes away the domain, and with it the revision that a decoder configuration is tied to.
    MPVPlaybackObservation read(const Request& request, bool withDomain = true)
    {
        return MPVPlaybackObservation::read(nullptr, request, withDomain ? domain : nullptr, script.reader(), clock);
    }

    // The order counts as well as the names, since tests compare this list element by element with
    // what was asked.
    static std::vector<std::string> expectedFull()
    {
        return { "time-pos", "pause", "speed", "duration", "estimated-frame-number", "estimated-frame-count",
            "container-fps", "estimated-vf-fps", "eof-reached", "mute", "play-direction", "video-out-params/dw",
            "video-out-params/dh", "video-out-params/rotate", "aid", "vid", "sid", "sub-visibility",
            "video-params/primaries", "video-params/gamma", "icc-profile-auto" };
    }

    // Takes the names by value, so appending to them leaves the caller's list unchanged and
    // "telemetry" can be extended in several rows.
    static std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more)
    {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    }

    test::ManualClock clock;
    ScriptedReader script;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
};

// Preparing a load puts a "seeking" read on both sides of the telemetry and asks for "hwdec"
// without the configuration flag. The extended group already contains "hwdec", so adding
// decoderConfiguration does not repeat it, whereas adding mediaContext reads it a second time
// after "mpv-version".
TEST_F(PlaybackObservation, ReadsEachGroupInOrderForItsRequest)
{
    struct Case {
        const char* name;
        Request request;
        std::vector<std::string> asked;
    };
    const std::vector<std::string> telemetry { "time-pos", "pause", "speed" };
    const Case cases[] = {
        { "telemetry", { .telemetryOnly = true }, telemetry },
        { "full", {}, expectedFull() },
        { "preparing", { .telemetryOnly = true, .preparingMediaLoad = true },
            { "seeking", "time-pos", "pause", "speed", "seeking", "hwdec" } },
        { "configuration", { .decoderConfiguration = true }, plus(expectedFull(), { "hwdec" }) },
        { "extendedConfiguration", { .telemetryOnly = true, .extended = true, .decoderConfiguration = true },
            plus(telemetry, { "hwdec-current", "hwdec", "decoder-frame-drop-count", "frame-drop-count" }) },
        { "extendedMediaContext", { .telemetryOnly = true, .extended = true, .mediaContext = true },
            plus(telemetry,
                { "hwdec-current", "hwdec", "decoder-frame-drop-count", "frame-drop-count", "mpv-version", "hwdec" }) },
    };
    for (const auto& entry : cases) {
        script.asked.clear();
        read(entry.request);
        EXPECT_EQ(script.asked, entry.asked) << entry.name;
    }
}

// The hooks set the clock to 10 at the position read and to 20 at the pause read. A time taken
// after the pause would be 20, and one taken before the position would be the clock's starting
// value, so 10 fits only the gap between them.
TEST_F(PlaybackObservation, PositionTimeIsTakenBetweenThePositionAndThePauseRead)
{
    script.onRead = [&](const MPVPlaybackProperty& property) {
        if (property.name == "time-pos")
            clock.set(10);
        if (property.name == "pause")
            clock.set(20);
    };
    EXPECT_EQ(read({ .telemetryOnly = true }).positionObservedAt, 10);
}

// A first read of true settles the matter, even if the second says false or fails. After a first
// false the second read decides, and its failure leaves the answer unknown. A failed first read
// cannot be made good by a later true.
TEST_F(PlaybackObservation, TheFirstSeekingReadDecidesWhetherTheSecondCounts)
{
    struct Case {
        Value first;
        Value second;
        std::optional<bool> seeking;
    };
    const Case cases[] = {
        { true, false, true },
        { false, true, true },
        { false, false, false },
        { false, std::nullopt, std::nullopt },
        { std::nullopt, true, std::nullopt },
        { true, std::nullopt, true },
    };
    for (const auto& entry : cases) {
        script.answer("seeking", { entry.first, entry.second });
        const auto reading = read({ .telemetryOnly = true, .preparingMediaLoad = true });
        EXPECT_EQ(reading.flagValue("seeking"), entry.seeking);
    }
}

// A configuration needs three things together: a value for "hwdec", a domain, and a revision that
// does not change while the reading runs. Losing any one gives none, without discarding the other
// values read.
TEST_F(PlaybackObservation, DecoderConfigurationNeedsHwdecReadWithinOneRevision)
{
    script.answer("hwdec", { MPVPlaybackPropertyValue(std::string("auto-safe")) });
    const auto revision = domain->observationRevision();
    auto reading = read({ .telemetryOnly = true, .decoderConfiguration = true });
    EXPECT_EQ(reading.decoderConfiguration,
        (MPVDecoderConfigurationObservation { "auto-safe", domain, revision }));
    EXPECT_TRUE(reading.decoderConfiguration->isCurrent());
    EXPECT_TRUE(reading.decoderConfiguration->settledLoadTicket().has_value());

    EXPECT_EQ(read({ .telemetryOnly = true, .decoderConfiguration = true }, false).decoderConfiguration, std::nullopt)
        << "no domain";

    // A boundary while the reading runs keeps the values but not the
    // configuration.
    script.onRead = [&](const MPVPlaybackProperty& property) {
        // "pause" is read before "hwdec", so the revision moves after the reading has begun and
        // before the value it is meant to cover arrives.
        if (property.name == "pause")
            domain->invalidate();
    };
    reading = read({ .telemetryOnly = true, .decoderConfiguration = true });
    EXPECT_EQ(reading.stringValue("hwdec"), std::optional<std::string>("auto-safe"));
    EXPECT_EQ(reading.doubleValue("time-pos"), std::optional<double>(1.5));
    EXPECT_EQ(reading.decoderConfiguration, std::nullopt);
    // Without this the next reading would invalidate the domain as well, and its missing
    // configuration would no longer prove anything about the failed "hwdec" read.
    script.onRead = nullptr;

    // A failed second read of "hwdec" erases the first.
    script.answer("hwdec", { MPVPlaybackPropertyValue(std::string("auto-safe")), std::nullopt });
    // These flags make the reading ask for "hwdec" twice, so it uses up both scripted answers:
    // "auto-safe" first, then the failure.
    reading = read({ .telemetryOnly = true, .extended = true, .mediaContext = true });
    EXPECT_EQ(reading.stringValue("hwdec"), std::nullopt);
    EXPECT_EQ(reading.decoderConfiguration, std::nullopt);
}

// Three telemetry reads and the count come first, which are the 4 taken off below. Two tracks then
// add 2 × 8 = 16 reads. A zero, negative or missing count adds none, and neither does 2.0, because
// a real is not accepted as an integer.
TEST_F(PlaybackObservation, TrackListReadsEightFieldsPerCountedTrack)
{
    struct Case {
        Value count;
        std::size_t trackReads;
    };
    const Case cases[] = {
        { std::int64_t(2), 16 },
        { std::int64_t(0), 0 },
        { std::int64_t(-3), 0 },
        { std::nullopt, 0 },
        { 2.0, 0 },
    };
    for (const auto& entry : cases) {
        script.answer("track-list/count", { entry.count });
        script.asked.clear();
        const auto reading = read({ .telemetryOnly = true, .tracks = true });
        // Guards the subtraction that follows: size() is unsigned, so fewer than four reads would
        // wrap round to a huge number.
        ASSERT_GE(script.asked.size(), 4u);
        EXPECT_EQ(script.asked.size() - 4, entry.trackReads);
        if (entry.trackReads == 16) {
            EXPECT_EQ(script.asked[4], "track-list/0/type");
            EXPECT_EQ(script.asked.back(), "track-list/1/external-filename");
            // The 1 is the script's default for integers and not a scripted id; it shows that the
            // second track's field was stored under its indexed name.
            EXPECT_EQ(reading.integerValue("track-list/1/id"), std::optional<std::int64_t>(1));
        }
    }
}

// The "aid" value 2 could be turned into 2.0 without loss, yet asking for it as a double gives
// none. A caller must use the form in which the property was read, and a wrong form looks the same
// as a missing value.
TEST_F(PlaybackObservation, TypedAccessorsNeverConvertBetweenForms)
{
    const MPVPlaybackObservation reading { .values = { { "aid", std::int64_t(2) }, { "time-pos", 3.0 } } };
    EXPECT_EQ(reading.integerValue("aid"), std::optional<std::int64_t>(2));
    EXPECT_EQ(reading.doubleValue("aid"), std::nullopt);
    EXPECT_EQ(reading.integerValue("time-pos"), std::nullopt);
    EXPECT_EQ(reading.flagValue("missing"), std::nullopt);
}

// The reading asks for "play-direction" while this engine has "play-dir". The dialect, built from
// the listed properties, supplies the engine's spelling, so callers can keep to one name.
TEST_F(PlaybackObservation, StandardReaderSpeaksTheEnginesNamesAndFormats)
{
    test::FakeMPVClientAPI engine;
    engine.setProperty("play-dir", std::string("backward"));
    engine.setProperty("time-pos", 2.5);
    engine.setProperty("pause", true);
    engine.setProperty("aid", std::int64_t(1));
    MPVEngineFacts facts;
    facts.properties = { "play-dir", "time-pos", "pause", "aid" };
    const auto reader = MPVPlaybackObservation::standardReader(engine, MPVEngineDialect(facts));

    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::string("play-direction")),
        Value(MPVPlaybackPropertyValue(std::string("backward"))));
    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::real("time-pos")), Value(2.5));
    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::flag("pause")), Value(true));
    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::integer("aid")), Value(std::int64_t(1)));
    // The engine holds "aid" as an integer, so asking for it as a real yields nothing rather than
    // 1.0. A property that was never set, like "duration", gives the same result.
    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::real("aid")), std::nullopt) << "wrong format";
    EXPECT_EQ(reader(engine.core(), MPVPlaybackProperty::real("duration")), std::nullopt);
}

// "auto", "unknown" and an empty string each count as no name, and so does a value that is not a
// string. Two names are joined with " / ", one stands alone, and with none there is no profile.
// The match is exact in case, so "Auto" is kept as a name.
TEST(VideoColorObservation, NamesOnlyWhatTheEngineActuallyKnows)
{
    struct Case {
        Value primaries;
        Value gamma;
        std::optional<std::string> profile;
    };
    const auto text = [](const char* value) { return Value(MPVPlaybackPropertyValue(std::string(value))); };
    const Case cases[] = {
        { text("bt.709"), text("pq"), "bt.709 / pq" },
        { text("auto"), text("unknown"), std::nullopt },
        { text(""), text("hlg"), "hlg" },
        { text("bt.2020"), std::nullopt, "bt.2020" },
        { Value(std::int64_t(1)), text("srgb"), "srgb" },
        { text("Auto"), std::nullopt, "Auto" },
    };
    for (const auto& entry : cases) {
        MPVPlaybackObservation reading;
        // Stores a value only when the row has one, so that a property missing from the reading is
        // covered as well as one present in the wrong form.
        if (entry.primaries)
            reading.values.insert_or_assign("video-params/primaries", *entry.primaries);
        if (entry.gamma)
            reading.values.insert_or_assign("video-params/gamma", *entry.gamma);
        EXPECT_EQ(MPVVideoColorObservation(&reading).videoProfile, entry.profile);
    }

    MPVPlaybackObservation withIcc { .values = { { "icc-profile-auto", true } } };
    EXPECT_EQ(MPVVideoColorObservation(&withIcc).iccModeActive, std::optional<bool>(true));
    // A null reading is allowed and gives the same result as a default-built observation.
    EXPECT_EQ(MPVVideoColorObservation(nullptr), MPVVideoColorObservation());
}

// Begins with every optional field filled and alters one at a time on a copy, so each inequality
// has a single cause.
TEST(PlaybackObservationScope, OptionalFieldsMatchOnlyLikeForLike)
{
    const MediaSessionID media(Uuid::random());
    const MPVPlaybackObservationScope scope {
        .media = media,
        .state = InternalPlaybackState::engineDriven(1),
        .pauseGeneration = 3,
        .decoderRevision = 9,
        .precedingPosition = 1.5,
        .precedingPause = false,
    };
    EXPECT_EQ(scope, scope);

    auto unknownPause = scope;
    unknownPause.precedingPause.reset();
    EXPECT_NE(scope, unknownPause) << "none is not false";

    auto otherState = scope;
    // The number stays 1 and only the kind of state changes, so equality cannot rest on the number
    // alone.
    otherState.state = InternalPlaybackState::appDriven(1);
    EXPECT_NE(scope, otherState);

    auto unknownPosition = scope;
    unknownPosition.precedingPosition = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, and the scope's comparison keeps that: a scope whose preceding
    // position is NaN does not match even its own copy.
    EXPECT_NE(unknownPosition, unknownPosition);
}

} // namespace
} // namespace orvan
