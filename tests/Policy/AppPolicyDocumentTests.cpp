/*
 * Tests AppPolicy::decodeConfiguration, which turns JSON text into a Configuration or a
 * DecodeFailure, using the policy document that ships with the program. The first tests compare
 * that document with the configuration built into the code, with its copy in the build tree and
 * with the keys the records hold. The last runs a table of cases: a helper makes a text, the text
 * is decoded, and the result must equal the built-in configuration with the matching change
 * applied, or be a failure that starts with the expected words. The table relies on the shipped
 * document and the built-in configuration being equal.
 */
#include "Policy/AppPolicyDecoder.hpp"
#include "PolicyLeaves.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using AppPolicy::Configuration;
using Json = nlohmann::ordered_json;

// A file that cannot be opened gives an empty string, not an error, so the callers check for that
// themselves. Binary mode keeps the bytes as they are, which the comparison with the build tree's
// copy relies on.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Read once, at the first call, and then shared; the helpers below parse or copy the text and
// leave it unchanged.
const std::string& shippedText()
{
    static const std::string text = readFile(ORVAN_SHIPPED_POLICY_DOCUMENT);
    return text;
}

// Null when decoding failed. The pointer looks into the result, so the result must stay in a
// variable for as long as the pointer is used.
const Configuration* decoded(const AppPolicy::DecodeResult& result)
{
    return std::get_if<Configuration>(&result);
}

// Gives an empty string for a result that decoded, so it can be streamed into a message whatever
// the outcome.
std::string failureOf(const AppPolicy::DecodeResult& result)
{
    const auto* failure = std::get_if<AppPolicy::DecodeFailure>(&result);
    return failure ? failure->description : std::string();
}

TEST(AppPolicyDocument, ShippedDocumentDecodesToTheBuiltInConfiguration)
{
    ASSERT_FALSE(shippedText().empty()) << ORVAN_SHIPPED_POLICY_DOCUMENT;
    const auto result = AppPolicy::decodeConfiguration(shippedText());
    const auto* configuration = decoded(result);
    ASSERT_NE(configuration, nullptr) << failureOf(result);
    EXPECT_TRUE(*configuration == AppPolicy::builtInConfiguration());

    // The comparison above would still pass if the document and the built-in values were changed
    // together, so some values are also pinned here as literals.
    EXPECT_EQ(configuration->playback.newMedia, NewMediaPlaybackPolicy::play);
    EXPECT_FALSE(configuration->playback.videoClick.has_value());
    // EXPECT_EQ compares doubles exactly, so the document needs enough digits to give the very
    // double that 1.0 / 60.0 gives; 0.0167 would fail.
    EXPECT_EQ(configuration->playback.maximumStandardSeekFraction, 1.0 / 60.0);
    EXPECT_EQ(configuration->playback.tracking.speeds.values(),
        (std::vector<double> { 0.25, 0.5, 1, 2, 4, 8, 15, 30, 60, 120, 300 }));
    EXPECT_EQ(configuration->fileAssociations.videoFilenameExtensions.size(), 18u);
    EXPECT_EQ(configuration->fileAssociations.audioFilenameExtensions.size(), 21u);
    EXPECT_EQ(configuration->fileAssociations.audioFilenameExtensions[20], "wv");
    EXPECT_EQ(configuration->volume.minimumAudibleDecibels, -58);
    EXPECT_EQ(configuration->volume.indicator.maximumSize, (AppPolicy::Size { 60, 100 }));
    EXPECT_EQ(configuration->persistence.maximumRecentDocumentCount, 10);
    EXPECT_FALSE(configuration->experimental.automatedPlaybackDiagnosticsStableAnchorTimeout.has_value());
}

TEST(AppPolicyDocument, BuildTreeHoldsACopyOfTheShippedDocument)
{
    // A missing file would read as an empty string, so its existence is checked first and the
    // message names the path instead of showing a difference in text.
    ASSERT_TRUE(std::filesystem::exists(ORVAN_BUILT_POLICY_DOCUMENT)) << ORVAN_BUILT_POLICY_DOCUMENT;
    EXPECT_EQ(readFile(ORVAN_BUILT_POLICY_DOCUMENT), shippedText());
}

// The document states every required key once, in the records' order, and
// leaves the optional ones out; the records hold 150 values in all.
TEST(AppPolicyDocument, ShippedDocumentListsEveryRequiredKeyInOrder)
{
    std::vector<std::string> recordPaths;
    test::forEachLeaf(AppPolicy::builtInConfiguration(), "", [&](const std::string& path, const auto& value) {
        // The lambda receives value as a const reference, so both are stripped before the type is
        // tested. Optional leaves are skipped because the shipped document does not state them.
        if constexpr (!test::IsOptional<std::remove_cvref_t<decltype(value)>>::value) {
            recordPaths.push_back(path);
        }
    });

    std::vector<std::string> documentPaths;
    // Walks the objects depth first and joins the keys with dots, so height in defaultContentSize
    // in window becomes window.defaultContentSize.height. A list counts as one leaf, like a
    // number. The order is that of the text because Json is ordered_json; plain nlohmann::json
    // would sort the keys by name. The lambda calls itself, hence the std::function.
    std::function<void(const Json&, const std::string&)> walk = [&](const Json& object, const std::string& path) {
        for (const auto& [key, value] : object.items()) {
            const std::string keyPath = path.empty() ? key : path + "." + key;
            if (value.is_object()) {
                walk(value, keyPath);
            } else {
                documentPaths.push_back(keyPath);
            }
        }
    };
    walk(Json::parse(shippedText()), "");

    // Comparing whole vectors catches a missing key, an extra key and a change of order alike.
    EXPECT_EQ(documentPaths, recordPaths);
    EXPECT_EQ(recordPaths.size(), 135u);

    // videoClick is filled in so that the record inside it exists to be visited. The 15 values
    // beyond the 135 required ones are therefore optional or lie inside videoClick. Leaves are
    // counted, not compared, so the default values will do.
    Configuration everything;
    everything.playback.videoClick.emplace();
    std::size_t valueCount = 0;
    test::forEachLeaf(everything, "", [&](const std::string&, const auto&) { ++valueCount; });
    EXPECT_EQ(valueCount, 150u);
}

// Documents made from the shipped one by a single edit, and what each must decode to.
struct DecodeCase {
    std::string name;
    // Called when the case is run, not when the table is built.
    std::function<std::string()> document;
    // Empty when the document decodes; otherwise the start of the failure's
    // description (the path of the offending key).
    std::string failure;
    // Applied to the built-in configuration to give the expected result.
    std::function<void(Configuration&)> expected = [](Configuration&) {};
};

// Parses the shipped text afresh at each call, so an edit made for one case cannot reach the next.
// The edit is captured by value because the returned function outlives this call.
std::function<std::string()> edited(std::function<void(Json&)> edit)
{
    return [edit] {
        Json document = Json::parse(shippedText());
        edit(document);
        // Numbers keep their kind through dump: 3.0 is written as 3.0, not 3, so the decoder does
        // meet a whole number in fractional form.
        return document.dump(2);
    };
}

// Overwrites an existing key in place and adds a missing one. A mistyped pointer therefore adds an
// unknown key, which the decoder ignores, so a case expecting the built-in configuration would
// pass without testing its key.
std::function<std::string()> setting(const std::string& pointer, Json value)
{
    return edited([pointer, value](Json& document) { document[Json::json_pointer(pointer)] = value; });
}

std::function<std::string()> erasing(const std::string& pointer)
{
    return edited([pointer](Json& document) {
        // For /window/safeMargin the parent is /window and the last part is safeMargin. For a
        // whole section such as /experimental the parent is the empty pointer, which means the
        // document itself.
        const Json::json_pointer key(pointer);
        document[key.parent_pointer()].erase(key.back());
    });
}

std::function<std::string()> renaming(const std::string& pointer, const std::string& newKey)
{
    return edited([pointer, newKey](Json& document) {
        const Json::json_pointer key(pointer);
        auto& parent = document[key.parent_pointer()];
        // The value survives under the new name, so the failure expected from these cases shows
        // that the decoder neither accepts the other spelling nor falls back to a default.
        parent[newKey] = parent[key.back()];
        parent.erase(key.back());
    });
}

// For texts that edited could not make, since it needs valid JSON to parse and dump writes valid
// JSON. A std::string carries its own length, so the NUL in two of the cases does not cut the text
// short.
std::function<std::string()> raw(std::string text)
{
    return [text] { return text; };
}

std::function<std::string()> withTrailingComma()
{
    return [] {
        std::string text = shippedText();
        const auto lastBrace = text.rfind('}');
        // Finds the last visible character before the root's closing brace. In {"a": 1, newline, }
        // the brace is at 8 and the search from 7 stops at the 1, at 6; the comma goes in at 7,
        // between the value and the newline.
        const auto lastBeforeBrace = text.find_last_not_of(" \n", lastBrace - 1);
        return text.insert(lastBeforeBrace + 1, ",");
    };
}

std::vector<DecodeCase> decodeCases()
{
    // For a required key null fails under that key's path; for an optional one it means the same
    // as leaving the key out.
    const Json null = nullptr;
    // The limits themselves must decode, while 9223372036854775808, one above int64Max, must fail
    // both as an unsigned integer and as a double. Range checks done in doubles need care:
    // int64Max rounds up to that same number when converted.
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    // The built-in value is 3, which is why the 3.0 case needs no change to the expected
    // configuration while 7.0 and -2 do.
    const std::string threshold = "/playback/keyboardNavigation/reverseFailureThreshold";
    // A row with an empty failure and no fourth entry must decode to exactly the built-in
    // configuration, which is how ignored keys are shown to have no effect. In the braces, Json
    // makes an object when each element is a pair starting with a string, and a list otherwise: {
    // { "a", 1 } } is an object, { 960, 540 } a list.
    return {
        // Unknown and misnamed keys
        { "unknown key in a section", setting("/window/extra", 1), "" },
        { "unknown key in a nested object", setting("/playback/tracking/extra", "x"), "" },
        { "thirteenth root section", setting("/extraSection", Json { { "a", 1 } }), "" },
        { "unknown key in a size", setting("/window/minimumSize/depth", 3), "" },
        { "missing required key", erasing("/window/safeMargin"), "window.safeMargin:" },
        { "null required value", setting("/window/safeMargin", null), "window.safeMargin:" },
        { "key names are case-sensitive", renaming("/window/safeMargin", "SafeMargin"), "window.safeMargin:" },
        { "missing section", erasing("/experimental"), "experimental:" },
        { "section that is not an object", setting("/window", Json::array()), "window:" },
        { "missing size member", erasing("/window/defaultContentSize/height"), "window.defaultContentSize.height:" },
        { "size given as a list", setting("/window/defaultContentSize", Json { 960, 540 }), "window.defaultContentSize:" },
        { "first failure in document order",
            edited([](Json& document) {
                // The nulls are set from the last key to the first, yet the failure must name the
                // key that comes first in the document.
                document["controls"]["stripHeight"] = nullptr;
                document["window"]["audioHeight"] = nullptr;
                document["window"]["minimumSize"] = nullptr;
            }),
            "window.minimumSize:" },
        { "volume gesture does not take the playback gesture's keys",
            renaming("/volume/gesture/normalVolumeSensitivity", "normalScrubbingSensitivity"),
            "volume.gesture.normalVolumeSensitivity:" },

        // newMedia names
        { "newMedia \"Play\"", setting("/playback/newMedia", "Play"), "playback.newMedia:" },
        { "newMedia as a number", setting("/playback/newMedia", 1), "playback.newMedia:" },
        { "newMedia \"inheritOutgoingState\"", setting("/playback/newMedia", "inheritOutgoingState"), "",
            [](Configuration& c) { c.playback.newMedia = NewMediaPlaybackPolicy::inheritOutgoingState; } },

        // Integers
        { "integer 3.0", setting(threshold, 3.0), "" },
        { "integer 7.0", setting(threshold, 7.0), "",
            [](Configuration& c) { c.playback.keyboardNavigation.reverseFailureThreshold = 7; } },
        { "integer -2", setting(threshold, -2), "",
            [](Configuration& c) { c.playback.keyboardNavigation.reverseFailureThreshold = -2; } },
        { "integer 3.5", setting(threshold, 3.5), "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "integer as a string", setting(threshold, "3"), "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "integer as a boolean", setting(threshold, true), "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "integer 1e300", setting(threshold, 1e300), "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "largest integer", setting(threshold, int64Max), "",
            [=](Configuration& c) { c.playback.keyboardNavigation.reverseFailureThreshold = int64Max; } },
        { "smallest integer", setting(threshold, int64Min), "",
            [=](Configuration& c) { c.playback.keyboardNavigation.reverseFailureThreshold = int64Min; } },
        { "unsigned integer past the signed range", setting(threshold, std::uint64_t { 9223372036854775808u }),
            "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "whole fractional number past the signed range", setting(threshold, 9223372036854775808.0),
            "playback.keyboardNavigation.reverseFailureThreshold:" },
        { "maximumRecentDocumentCount 10.5", setting("/persistence/maximumRecentDocumentCount", 10.5),
            "persistence.maximumRecentDocumentCount:" },

        // Booleans and numbers
        { "boolean given as 1", setting("/playback/gesture/isEnabledByDefault", 1),
            "playback.gesture.isEnabledByDefault:" },
        { "boolean given as a string", setting("/volume/indicator/animatesTranslation", "true"),
            "volume.indicator.animatesTranslation:" },
        { "boolean false", setting("/playback/gesture/isEnabledByDefault", false), "",
            [](Configuration& c) { c.playback.gesture.isEnabledByDefault = false; } },
        { "negative number", setting("/playback/standardSeek", -5), "",
            [](Configuration& c) { c.playback.standardSeek = -5; } },
        { "positive decibels", setting("/volume/minimumAudibleDecibels", 12.5), "",
            [](Configuration& c) { c.volume.minimumAudibleDecibels = 12.5; } },
        { "number as a string", setting("/playback/standardSeek", "5"), "playback.standardSeek:" },

        // Lists
        { "empty list", setting("/playback/speeds", Json::array()), "",
            [](Configuration& c) { c.playback.speeds = {}; } },
        { "unsorted list with repeats", setting("/playback/tracking/speeds", Json { 2, 1, 1 }), "",
            [](Configuration& c) { c.playback.tracking.speeds = { 2, 1, 1 }; } },
        { "list with a string among numbers", setting("/playback/tracking/speeds", Json { 1, "2" }),
            "playback.tracking.speeds:" },
        { "list with a null", setting("/playback/speeds", Json { 1, nullptr }), "playback.speeds:" },
        { "number in place of a list", setting("/playback/speeds", 1), "playback.speeds:" },
        { "number among extensions", setting("/fileAssociations/videoFilenameExtensions", Json { "mkv", 4 }),
            "fileAssociations.videoFilenameExtensions:" },

        // The optional videoClick object
        { "videoClick null", setting("/playback/videoClick", null), "" },
        { "videoClick empty", setting("/playback/videoClick", Json::object()), "",
            [](Configuration& c) { c.playback.videoClick.emplace(); } },
        { "videoClick with a shared wait", setting("/playback/videoClick", Json { { "waitForDoubleClick", 300 }, { "waitForDoubleClickWhenPaused", nullptr }, { "extra", 1 } }),
            "",
            [](Configuration& c) {
                // The shared wait fills the third member alone and is not copied to the other two.
                // A null wait and an absent one both come out empty, and the unknown key is
                // dropped.
                c.playback.videoClick = Configuration::Playback::VideoClick { std::nullopt, std::nullopt, 300 };
            } },
        { "videoClick wait as a string", setting("/playback/videoClick", Json { { "waitForDoubleClick", "300" } }),
            "playback.videoClick.waitForDoubleClick:" },
        { "videoClick as a list", setting("/playback/videoClick", Json::array()), "playback.videoClick:" },

        // Optional numbers of controls and experimental
        { "all optional controls keys absent", raw(shippedText()), "" },
        { "optional controls key null", setting("/controls/backdropTopBlackLevel", null), "" },
        { "optional controls key present", setting("/controls/backdropTopBlackLevel", 12), "",
            [](Configuration& c) { c.controls.backdropTopBlackLevel = 12; } },
        { "optional controls key as a string", setting("/controls/backdropTopBlackLevel", "8"),
            "controls.backdropTopBlackLevel:" },
        { "controls without cursorHideDelay", erasing("/controls/cursorHideDelay"), "controls.cursorHideDelay:" },
        { "stable anchor timeout null",
            setting("/experimental/automatedPlaybackDiagnosticsStableAnchorTimeout", null), "" },
        { "stable anchor timeout 0", setting("/experimental/automatedPlaybackDiagnosticsStableAnchorTimeout", 0), "",
            [](Configuration& c) { c.experimental.automatedPlaybackDiagnosticsStableAnchorTimeout = 0; } },
        { "experimental without playbackDiagnostics", erasing("/experimental/playbackDiagnostics"),
            "experimental.playbackDiagnostics:" },

        // Whole documents
        { "empty file", raw(""), "not valid JSON" },
        { "root is a list", raw("[]"), "the root is not an object" },
        { "root is null", raw("null"), "the root is not an object" },
        { "empty root object", raw("{}"), "window:" },
        { "truncated text", raw("{\"window\": {"), "not valid JSON" },
        { "trailing comma", withTrailingComma(), "not valid JSON" },
        { "comment", raw("// policy\n" + shippedText()), "not valid JSON" },
        { "NUL and junk after the document", raw(shippedText() + std::string(1, '\0') + "junk"), "not valid JSON" },
        { "NUL inside the document", raw(std::string(1, '\0') + shippedText()), "not valid JSON" },
    };
}

TEST(AppPolicyDocument, DecodesEditedDocumentsByTheRules)
{
    for (const auto& testCase : decodeCases()) {
        SCOPED_TRACE(testCase.name);
        const auto result = AppPolicy::decodeConfiguration(testCase.document());
        if (testCase.failure.empty()) {
            const auto* configuration = decoded(result);
            // ASSERT leaves the whole test, not just this case, so the cases after a wrongly
            // rejected document are not run.
            ASSERT_NE(configuration, nullptr) << failureOf(result);
            // A new copy for each case, so changes do not add up. Comparing the whole record also
            // catches an edit that reaches some other field.
            Configuration expected = AppPolicy::builtInConfiguration();
            testCase.expected(expected);
            EXPECT_TRUE(*configuration == expected);
        } else {
            EXPECT_EQ(decoded(result), nullptr);
            // Finding the text at position 0 means the description starts with it. The colon
            // ending an expected path keeps "window:" from matching a failure under
            // window.minimumSize. If the document decoded after all, the description is empty and
            // the search gives npos, which fails too.
            EXPECT_EQ(failureOf(result).rfind(testCase.failure, 0), 0u)
                << "description: " << failureOf(result);
        }
    }
}

} // namespace
