// The attach and Open panels as Qt draws them: the files they offer in a
// folder, read from their own list once the folder has loaded.
#include "TemporaryFolder.hpp"
#include "Window/Views/MediaFilePanel.hpp"
#include "Window/Views/OpenPanelFilterController.hpp"
#include "Window/Views/SubtitleFilePanel.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace orvan {
namespace {

// The names the panel lists in its folder now.
std::set<std::string> offeredNames(const QFileDialog& panel)
{
    std::set<std::string> names;
    const auto* list = panel.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!list)
        return names;
    const QAbstractItemModel& model = *list->model();
    for (int row = 0; row < model.rowCount(list->rootIndex()); ++row)
        names.insert(model.index(row, 0, list->rootIndex()).data().toString().toStdString());
    return names;
}

TEST(SubtitleFilePanel, OffersSeveralFilesOfTheExtensionsInAnyCase)
{
    test::TemporaryFolder folder;
    for (const char* name : { "a.srt", "B.SRT", "c.Srt", "d.ass", "notes.txt", "film.mkv" })
        folder.file(name);
    std::filesystem::create_directory(folder / "more");
    const auto panel = SubtitleFilePanel::make(nullptr, { "srt", "ass", "ssa", "vtt", "sub", "smi", "sami" });
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    panel->setDirectory(QString::fromStdString(folder.path().string()));

    const auto offered = [&] { return offeredNames(*panel); };
    // The folder loads on a thread of Qt's own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered().size() >= 5; }, 5000)) << offered().size();
    EXPECT_EQ(offered(), (std::set<std::string> { "a.srt", "B.SRT", "c.Srt", "d.ass", "more" }));
}

// Without media: the desktop's video and audio files and the declared
// extensions (rm is filed as an application by the desktop); with media the
// subtitles too; "Allow All Files" offers every file and gives the earlier
// filter back when it is turned off.
TEST(MediaFilePanel, OffersMediaWithSubtitlesOnceMediaIsOpenOrEveryFileWhenAllowed)
{
    test::TemporaryFolder folder;
    for (const char* name : { "a.mkv", "b.mp3", "c.srt", "d.txt", "e.rm" })
        folder.file(name);
    using Names = std::set<std::string>;
    struct Case {
        bool hasMedia;
        Names offered;
    };
    for (const Case& c : { Case { false, { "a.mkv", "b.mp3", "e.rm" } }, Case { true, { "a.mkv", "b.mp3", "c.srt", "e.rm" } } }) {
        const auto panel = MediaFilePanel::make(
            nullptr, { .allowsMultipleSelection = c.hasMedia, .extensions = { "rm" }, .includesSubtitles = c.hasMedia });
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->fileMode(), c.hasMedia ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        panel->setDirectory(QString::fromStdString(folder.path().string()));
        const auto offersExactly = [&](const Names& names) {
            return QTest::qWaitFor([&] { return offeredNames(*panel) == names; }, 5000);
        };
        EXPECT_TRUE(offersExactly(c.offered)) << c.hasMedia << " " << offeredNames(*panel).size();
        const QStringList earlier = panel->nameFilters();
        auto* allowAll = panel->findChild<QCheckBox*>();
        ASSERT_TRUE(allowAll);
        EXPECT_EQ(allowAll->text(), "Allow All Files");
        allowAll->setChecked(true);
        EXPECT_TRUE(offersExactly({ "a.mkv", "b.mp3", "c.srt", "d.txt", "e.rm" }));
        allowAll->setChecked(false);
        EXPECT_TRUE(offersExactly(c.offered));
        EXPECT_EQ(panel->nameFilters(), earlier);
    }
}

TEST(OpenPanelFilter, SubtitlesInOrderAndTogglingAfterThePanelIsGone)
{
    EXPECT_EQ(OpenPanelFilterController::subtitlePatterns(),
        (QStringList { "*.srt", "*.ass", "*.ssa", "*.vtt", "*.sub", "*.smi", "*.sami" }));
    auto panel = std::make_unique<QFileDialog>();
    panel->setOption(QFileDialog::DontUseNativeDialog);
    OpenPanelFilterController filter(*panel, false, {});
    panel.reset();
    filter.allowAllFilesButton()->setChecked(true);
    filter.matchPanelHorizontalMargins();
    EXPECT_EQ(filter.allowAllFilesButton()->x(), 20);
}

// The box follows the panel's layout margins when they are usable, else keeps
// the fallback inset of 20.
TEST(OpenPanelFilter, AccessoryFollowsUsablePanelMargins)
{
    struct Case {
        int left;
        int right;
        int x;
        int widerBy;
    };
    for (const Case& c : { Case { 20, 20, 20, 40 }, Case { 12, 12, 12, 24 }, Case { 12, 14, 12, 26 }, Case { 7, 7, 20, 40 },
             Case { 41, 41, 20, 40 }, Case { 20, 23, 20, 40 } }) {
        QFileDialog panel;
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.layout()->setContentsMargins(c.left, 9, c.right, 9);
        panel.resize(700, 500);
        OpenPanelFilterController filter(panel, false, {});
        filter.matchPanelHorizontalMargins();
        const QCheckBox& box = *filter.allowAllFilesButton();
        EXPECT_EQ(box.x(), c.x) << c.left << "/" << c.right;
        EXPECT_EQ(box.y(), 6);
        EXPECT_EQ(filter.accessoryView()->width(), box.width() + c.widerBy) << c.left << "/" << c.right;
    }
}

} // namespace
} // namespace orvan
