/*
 * Checks the text a track shows in a menu and the order in which tracks are listed. A label joins
 * language name and flags, then adds the title after a colon. An external subtitle puts its file
 * name in place of the title, and a track with nothing to show falls back to its kind and id. The
 * menu order sorts by language name and not by code, so a change in naming can also move entries.
 */
#include "Playback/Model/Tracks/AudioTrack.hpp"
#include "Playback/Model/Tracks/SubtitleTrack.hpp"
#include "Playback/Model/Tracks/TrackLabel.hpp"
#include "Playback/Model/Tracks/TrackMenuChoice.hpp"
#include "Playback/Model/Tracks/VideoTrack.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Language = std::optional<std::string>;

struct LabelCase {
    std::string label;
    std::string expected;
};

// The id is fixed at 4, which is where the expected label Subtitle 4 comes from.
SubtitleTrack subtitle(std::string title, Language language, bool isForced = false,
    bool isHearingImpaired = false, std::optional<std::string> file = {})
{
    return SubtitleTrack(4, std::move(title), std::move(language), false, isForced, isHearingImpaired,
        std::move(file));
}

TEST(TrackLabel, LabelsCombineLanguageFlagsAndTitle)
{
    // Blank text and the code und count as absent, which leads to Audio 7. The title English
    // (Forced) repeats the details English Forced apart from punctuation and is dropped, while
    // Englishman is another word and stays. An argument to displayName() replaces the numbered
    // fallback.
    const LabelCase cases[] = {
        { AudioTrack(7, "", {}).displayName(), "Audio 7" },
        { AudioTrack(7, "  ", "und").displayName(), "Audio 7" },
        { AudioTrack(7, "", " \n").displayName(), "Audio 7" },
        { VideoTrack(3, "", {}).displayName(), "Video 3" },
        { AudioTrack(1, "Commentary", "fr").displayName(), "French: Commentary" },
        { AudioTrack(1, "", "de").displayName(), "German" },
        { AudioTrack(1, " Stereo mix\n", {}).displayName(), "Stereo mix" },
        // A title that only repeats the details is dropped, whole words in order.
        { AudioTrack(1, "English", "en").displayName(), "English" },
        { subtitle("English (Forced)", "en", true).displayName(), "English Forced" },
        { subtitle("Englishman", "en").displayName(), "English: Englishman" },
        { subtitle("Signs", "en", true, true).displayName(), "English Forced (SDH): Signs" },
        { subtitle("", {}).displayName(), "Subtitle 4" },
        { subtitle("", {}).displayName("Off"), "Off" },
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(c.label, c.expected);
    }
}

TEST(TrackLabel, ExternalSubtitleShowsItsFileNameAsGiven)
{
    // The file name also wins over the track's own title, so English is not shown.
    EXPECT_EQ(subtitle("English", {}, false, false, "/x/y/Film.srt").displayName(), "Film.srt");
    EXPECT_EQ(subtitle("", "en", false, false, "/x/movie.en.srt").displayName(), "English: movie.en.srt");
    // Neither expanded nor collapsed into the details.
    EXPECT_EQ(subtitle("", "en", false, false, "/x/English.MVO.srt").displayName(), "English: English.MVO.srt");
    // A trailing separator ends no component: the folder is named.
    EXPECT_EQ(subtitle("", {}, false, false, "/x/y/").displayName(), "y");
    EXPECT_EQ(subtitle("", "en", false, false, "/x/y//").displayName(), "English: y");
    // An empty file name falls back to the track's own title.
    EXPECT_EQ(subtitle("Signs", {}, false, false, "").displayName(), "Signs");
}

TEST(TrackLabel, VoiceOverAbbreviationsExpandAsWholeRunsOnly)
{
    // Matching ignores case and takes whole runs of letters and digits. DVO is replaced inside its
    // brackets, but MVOX and 1VOs have an extra character and stay as they are.
    const LabelCase cases[] = {
        { AudioTrack(1, "MVO", {}).displayName(), "Multi" },
        { AudioTrack(1, "[DVO] Studio, 5.1", {}).displayName(), "[Dual] Studio, 5.1" },
        { AudioTrack(1, "svo", {}).displayName(), "Single" },
        { AudioTrack(1, "2VO", "fr").displayName(), "French: Dual" },
        { AudioTrack(1, "MVOX 1VOs", {}).displayName(), "MVOX 1VOs" },
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(c.label, c.expected);
    }
}

TEST(TrackLabel, LanguagesAreNamedAsTheEnglishLocaleDataNamesThem)
{
    // Two-letter and three-letter codes lead to the same name, as fr and fre do. A region or
    // script follows the language in parentheses, and the last row shows that surrounding space
    // and letter case are ignored.
    const std::pair<const char*, const char*> cases[] = {
        { "fr", "French" },
        { "eng", "English" },
        { "fre", "French" },
        { "ger", "German" },
        { "pt-BR", "Portuguese (Brazil)" },
        { "es-419", "Spanish (Latin America)" },
        { "en-US", "English (United States)" },
        { "zh-TW", "Chinese (Taiwan)" },
        { "zh-Hans", "Chinese (Simplified)" },
        { "sr-Latn", "Serbian (Latin)" },
        { "nb", "Norwegian Bokmål" },
        { "tl", "Tagalog" },
        { "mul", "Multiple languages" },
        { "zxx", "No linguistic content" },
        { " DE\n", "German" },
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(TrackLabel::languageName(code), name) << code;
    }
}

TEST(TrackLabel, UnknownLanguageCodeIsShownTrimmedInItsOwnCase)
{
    // With no name known, the code itself stands in. Any change of case made for the lookup must
    // not reach the label.
    EXPECT_EQ(AudioTrack(1, "", " Qx9 ").displayName(), "Qx9");
    EXPECT_EQ(AudioTrack(1, "Main", "Qx9").displayName(), "Qx9: Main");
}

TEST(TrackLabel, MenuOrderSortsLanguageNamesAndPutsUnnamedLast)
{
    const std::vector<AudioTrack> tracks = {
        AudioTrack(1, "", ""),
        AudioTrack(2, "", "de"),
        AudioTrack(3, "", "fr"),
        AudioTrack(4, "", {}),
        AudioTrack(5, "", "de"),
        AudioTrack(6, "", "und"),
    };
    std::vector<std::int64_t> ids;
    for (const AudioTrack& track : inMenuOrder(tracks)) {
        ids.push_back(track.id());
    }
    // French (3) comes before German (2 and 5, in their given order), where sorting by code would
    // put de first. Empty, absent and und languages have no name, so 1, 4 and 6 follow, again in
    // the given order.
    EXPECT_EQ(ids, (std::vector<std::int64_t> { 3, 2, 5, 1, 4, 6 }));
}

TEST(TrackLabel, MenuOrderGroupsCodesThatNameTheSameLanguage)
{
    const std::vector<SubtitleTrack> tracks = {
        subtitle("a", "fr"),
        subtitle("b", "en"),
        subtitle("c", " FR"),
    };
    std::vector<std::string> titles;
    for (const SubtitleTrack& track : inMenuOrder(tracks)) {
        titles.push_back(track.title());
    }
    // English sorts before French. The code with a space and capitals is the same French, so a and
    // c tie and keep their order; compared as raw text, the leading space would put c first.
    EXPECT_EQ(titles, (std::vector<std::string> { "b", "a", "c" }));
}

TEST(TrackLabel, MenuOrderSortsTagsWithAScriptByTheirName)
{
    const std::vector<SubtitleTrack> tracks = {
        subtitle("a", "de"),
        subtitle("b", "zh-Hans"),
        subtitle("c", "fr"),
    };
    std::vector<std::string> labels;
    for (const SubtitleTrack& track : inMenuOrder(tracks)) {
        labels.push_back(track.displayName());
    }
    // zh-Hans sorts as Chinese (Simplified), ahead of French and German, although its code comes
    // last in the alphabet.
    EXPECT_EQ(labels, (std::vector<std::string> { "Chinese (Simplified): b", "French: c", "German: a" }));
}

} // namespace
} // namespace orvan
