#include "Playback/Engine/Loading/MediaReferenceList.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

// A playlist or an edit list is known by its heading or by lines that each
// name a file or an address; notes, media and empty files are not lists.
TEST(MediaReferenceList, KnowsAListByItsHeadingOrByLinesThatNameFiles)
{
    const struct {
        std::string text;
        bool isList;
    } cases[] = {
        { "#EXTM3U\n/media/a.mp4\n", true },
        { "\xEF\xBB\xBF  #extm3u\r\nhttp://example.com/a.mp4\r\n", true },
        { "[playlist]\nFile1=/media/a.mp4\n", true },
        { "[Reference]\nRef1=http://example.com/a.asf\n", true },
        { "# mpv EDL v0\n/media/a.mp4,0,10\n", true },
        { "ffconcat version 1.0\nfile a.mp4\n", true },
        { "/media/a.mp4\n/media/My Films/b.mkv\n", true },
        { "# my clips\n./a.mp4\n\n../b.mkv\n~/c.webm\n", true },
        { "clips/a.mp4\nb.mkv\n", true },
        { "https://example.com/a.mp4\n", true },
        { "file:///media/a.mp4\n", true },
        { "Shopping list\nmilk\n", false },
        { "/media/a.mp4\nand then the rest\n", false },
        { "", false },
        { "# only a comment\n", false },
        { std::string("\0\0\0\x18"
                      "ftypisom",
              12),
            false },
        { std::string("/media/a.mp4\n\x01\x02", 15), false },
    };
    for (const auto& each : cases) {
        EXPECT_EQ(MediaReferenceList::describesText(each.text), each.isList) << each.text;
    }
}

} // namespace
} // namespace orvan
