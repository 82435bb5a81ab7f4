/*
 * Checks how file paths become file URLs and back, and how saved media state, sessions and recent
 * documents become JSON text and back. The document checks rest on the URL rules: each stored path
 * appears as a percent-encoded file URL. Encoding is mostly compared with exact text, then decoded
 * again to prove the round trip. Decoding is fed damaged input to separate two outcomes: a single
 * value falling back or being dropped, and the whole document being refused with nullopt.
 */
#include "Media/Persistence/FileURL.hpp"
#include "Media/Persistence/PersistenceDocuments.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

namespace Documents = PersistenceDocuments;
using std::filesystem::path;

TEST(FileURL, WritesEveryPathByteOutsideTheUnreservedSetPercentEncoded)
{
    EXPECT_EQ(FileURL::text("/Users/me/Movies/Clip One.mov"), "file:///Users/me/Movies/Clip%20One.mov");
    // A literal percent sign must itself become %25, or reading the URL back would take it for the
    // start of an escape. The accented letter is two UTF-8 bytes, so it yields two escapes,
    // %C3%A9.
    EXPECT_EQ(FileURL::text("/a/100%?#é.mp4"), "file:///a/100%25%3F%23%C3%A9.mp4");
    // The lone byte E9 followed by a dot is not valid UTF-8, so encoding has to work on raw bytes
    // rather than on decoded characters.
    const path latin1("/films/caf\xe9.mkv");
    EXPECT_EQ(FileURL::text(latin1), "file:///films/caf%E9.mkv");
    const auto reading = FileURL::read(FileURL::text(latin1));
    ASSERT_EQ(reading.kind, FileURL::Kind::localFile);
    EXPECT_EQ(reading.path.native(), latin1.native()) << "a name that is not UTF-8 comes back byte for byte";
}

TEST(FileURL, ReadsLocalFilesAndTellsOtherURLsFromText)
{
    using enum FileURL::Kind;
    // The path column is empty for every kind but localFile, so a refused URL must not leave a
    // partial path behind. A file URL naming another host, or lacking a leading slash as in
    // file:a.mp4, counts as otherScheme. Broken escapes, a raw space, an encoded zero byte and a
    // scheme starting with a digit make the text notAURL, while a raw accented letter is still
    // accepted.
    const struct {
        const char* text;
        FileURL::Kind kind;
        const char* path;
    } cases[] = {
        { "file:///a/b%20c.mp4", localFile, "/a/b c.mp4" },
        { "FILE://localhost/a.mp4", localFile, "/a.mp4" },
        { "file:/a.mp4", localFile, "/a.mp4" },
        { "file:///a.mp4?x=1#t", localFile, "/a.mp4" },
        { "file:///films/Vidéo.mkv", localFile, "/films/Vidéo.mkv" },
        { "https://example.com/a.srt", otherScheme, "" },
        { "smb://server/share/a.mp4", otherScheme, "" },
        { "file://server/a.mp4", otherScheme, "" },
        { "file:a.mp4", otherScheme, "" },
        { "/a/b.mp4", notAURL, "" },
        { "", notAURL, "" },
        { "file:///a%2", notAURL, "" },
        { "file:///a%zz.mp4", notAURL, "" },
        { "file:///a b.mp4", notAURL, "" },
        { "file:///a%00b.mp4", notAURL, "" },
        { "1file:///a.mp4", notAURL, "" },
    };
    for (const auto& entry : cases) {
        const auto reading = FileURL::read(entry.text);
        EXPECT_EQ(reading.kind, entry.kind) << entry.text;
        EXPECT_EQ(reading.path, path(entry.path)) << entry.text;
    }
}

TEST(FileURL, StandardizesWithoutResolvingLinks)
{
    // The step b/.. is cancelled in the text alone. If /a/b were a symbolic link, resolving it on
    // disk could lead somewhere else.
    EXPECT_EQ(FileURL::standardized("/a/./b/../c.mp4"), path("/a/c.mp4"));
    // A trailing slash is dropped so that both spellings of a folder compare equal, but the root
    // keeps its only slash.
    EXPECT_EQ(FileURL::standardized("/a/b/"), path("/a/b"));
    EXPECT_EQ(FileURL::standardized("/"), path("/"));
    EXPECT_TRUE(FileURL::standardized("relative.mp4").is_absolute());
}

TEST(PersistenceDocuments, MediaStateWritesOnlyTheSelectionsItHas)
{
    SavedMediaState state;
    state.position = 12.5;
    // The comparison is with exact text, so key order and the form 1.0 matter too. Unset track IDs
    // and subtitle visibility leave out their keys, whereas an empty subtitle list is still
    // written as [].
    EXPECT_EQ(Documents::encode(state), R"({"position":12.5,"isAtEnd":false,"preferredSpeed":1.0,"attachedSubtitleURLs":[]})");

    state.audioTrackID = 2;
    state.subtitleTrackID = 3;
    state.subtitlesVisible = false;
    state.isAtEnd = true;
    state.attachedSubtitleURLs = { "/subs/a b.srt" };
    const auto document = Documents::encode(state);
    EXPECT_EQ(document, R"({"position":12.5,"isAtEnd":true,"preferredSpeed":1.0,"audioTrackID":2,"subtitleTrackID":3,)"
                        R"("subtitlesVisible":false,"attachedSubtitleURLs":["file:///subs/a%20b.srt"]})");
    EXPECT_EQ(Documents::decodeMediaState(*document), state);
}

TEST(PersistenceDocuments, NonFiniteNumbersAreNotWritten)
{
    // JSON has no notation for NaN or infinity, so one such number makes the whole encoding
    // nullopt, even when it sits in the state nested inside a session.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        EXPECT_EQ(Documents::encode(SavedMediaState { .position = bad }), std::nullopt);
        EXPECT_EQ(Documents::encode(SavedMediaState { .preferredSpeed = bad }), std::nullopt);
        EXPECT_EQ(Documents::encode(SavedMediaSession { "/a.mp4", { .position = bad }, "{{0, 0}, {1, 1}}" }), std::nullopt);
    }
}

TEST(PersistenceDocuments, MediaStateReadsMissingValuesAsTheirDefaultsAndWrongTypesAsNoState)
{
    EXPECT_EQ(Documents::decodeMediaState(R"({"position":12.5})"), SavedMediaState { .position = 12.5 });
    // For optional keys null means the same as missing, unknown keys are ignored, and a whole
    // number such as 3 is accepted for position.
    EXPECT_EQ(Documents::decodeMediaState(R"({"position":3,"isAtEnd":null,"preferredSpeed":null,"audioTrackID":null,"extra":[1]})"),
        SavedMediaState { .position = 3 });
    // Position is the one required key here: missing, null or a string refuses the whole state. A
    // wrong type in any other key listed does the same, with no conversion, so 1 does not pass for
    // true. A subtitle entry that is no URL at all also refuses everything.
    for (const char* unreadable : {
             R"({"position":1,"isAtEnd":"yes"})",
             R"({"isAtEnd":true})",
             R"({"position":null})",
             R"({"position":"12"})",
             R"({"position":1,"preferredSpeed":"fast"})",
             R"({"position":1,"audioTrackID":"2"})",
             R"({"position":1,"subtitlesVisible":1})",
             R"({"position":1,"attachedSubtitleURLs":"file:///a.srt"})",
             R"({"position":1,"attachedSubtitleURLs":[3]})",
             R"({"position":1,"attachedSubtitleURLs":["not a url"]})",
             R"([{"position":1}])",
             R"({"position":1)",
             R"({"position":1e400})", // no finite number: JSON itself refuses it
             "",
         })
        EXPECT_EQ(Documents::decodeMediaState(unreadable), std::nullopt) << unreadable;
}

// Stored values are checked as they are read: a hand-edited or damaged file
// gives defaults, never a position the engine cannot take or a network URL.
TEST(PersistenceDocuments, BadValuesReadAsTheirDefaults)
{
    // Here the types are right but the values are unusable, so only the affected field falls back
    // and position 2 survives. 9223372036854775808 is one more than the largest 64-bit signed
    // integer, so the track stays unset, while the smallest, INT64_MIN, is kept. 4.0 reads as 4,
    // but 2.5 is not rounded. Well-formed URLs that are not local files drop out of the subtitle
    // list.
    const struct {
        const char* document;
        SavedMediaState state;
    } cases[] = {
        { R"({"position":-4})", { .position = 0 } },
        { R"({"position":2,"preferredSpeed":0})", { .position = 2, .preferredSpeed = 1 } },
        { R"({"position":2,"preferredSpeed":-2})", { .position = 2, .preferredSpeed = 1 } },
        { R"({"position":2,"preferredSpeed":0.5})", { .position = 2, .preferredSpeed = 0.5 } },
        { R"({"position":2,"audioTrackID":9223372036854775808})", { .position = 2 } },
        { R"({"position":2,"videoTrackID":1e30})", { .position = 2 } },
        { R"({"position":2,"subtitleTrackID":2.5})", { .position = 2 } },
        { R"({"position":2,"audioTrackID":-9223372036854775808})", { .position = 2, .audioTrackID = INT64_MIN } },
        { R"({"position":2,"videoTrackID":4.0})", { .position = 2, .videoTrackID = 4 } },
        { R"({"position":2,"attachedSubtitleURLs":["https://example.com/a.srt","file:///b.srt","ftp://x/c.srt"]})",
            { .position = 2, .attachedSubtitleURLs = { "/b.srt" } } },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Documents::decodeMediaState(entry.document), entry.state) << entry.document;
}

TEST(PersistenceDocuments, SessionNeedsAllThreeKeysAndALocalFile)
{
    const SavedMediaSession session { "/films/one.mkv", { .position = 7, .subtitlesVisible = true }, "{{120, 96}, {1280, 748}}" };
    const auto document = Documents::encode(session);
    // Stops the test here if encoding failed, since the next line dereferences the optional.
    ASSERT_TRUE(document);
    EXPECT_EQ(Documents::decodeMediaSession(*document), session);
    // A state that cannot be read, here one without a position, makes the session unreadable as
    // well. A web address is fatal too, unlike in the subtitle list, because a session has just
    // one file to reopen.
    for (const char* unreadable : {
             R"({"url":"file:///a.mp4","mediaState":{"position":1}})",
             R"({"url":"file:///a.mp4","windowFrame":"{{0, 0}, {1, 1}}"})",
             R"({"mediaState":{"position":1},"windowFrame":"{{0, 0}, {1, 1}}"})",
             R"({"url":"file:///a.mp4","mediaState":{"position":1},"windowFrame":7})",
             R"({"url":"file:///a.mp4","mediaState":{"isAtEnd":true},"windowFrame":""})",
             R"({"url":"https://example.com/a.mp4","mediaState":{"position":1},"windowFrame":""})",
             R"({"url":"a.mp4","mediaState":{"position":1},"windowFrame":""})",
         })
        EXPECT_EQ(Documents::decodeMediaSession(unreadable), std::nullopt) << unreadable;
}

TEST(PersistenceDocuments, RecentDocumentsKeepOnlyLocalFiles)
{
    // The names are deliberately out of alphabetical order, so the round trip also shows that the
    // list keeps its order.
    const std::vector<path> urls { "/b.mp4", "/a b.mp4" };
    const auto document = Documents::encodeRecentDocuments(urls);
    EXPECT_EQ(document, R"(["file:///b.mp4","file:///a%20b.mp4"])");
    EXPECT_EQ(Documents::decodeRecentDocuments(*document), urls);
    EXPECT_EQ(Documents::decodeRecentDocuments(R"(["https://example.com/x.mp4","file:///b.mp4"])"), std::vector<path> { "/b.mp4" });
    // An entry that is not a string, or not a URL, refuses the whole list, whereas the https entry
    // above was merely skipped.
    for (const char* unreadable : { R"({"a":1})", R"(["file:///a.mp4", 2])", R"(["file:///a.mp4","no url"])", "[" })
        EXPECT_EQ(Documents::decodeRecentDocuments(unreadable), std::nullopt) << unreadable;
}

} // namespace
} // namespace orvan
