// The attach and Open panels as Qt draws them: the files they offer in a
// folder, read from their own list once the folder has loaded.
#include "TemporaryFolder.hpp"
#include "Window/Views/MediaFilePanel.hpp"
#include "Window/Views/SubtitleFilePanel.hpp"

#include <QAbstractItemView>
#include <QFileDialog>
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

TEST(MediaFilePanel, OffersOneOrSeveralFilesOfTheExtensionsOrEveryFileWhenAskedTo)
{
    test::TemporaryFolder folder;
    for (const char* name : { "a.mp4", "B.MKV", "a.srt", "notes.txt" })
        folder.file(name);
    const auto one = MediaFilePanel::make(nullptr, { .allowsMultipleSelection = false, .extensions = { "mp4", "mkv" } });
    EXPECT_TRUE(one->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(one->fileMode(), QFileDialog::ExistingFile);
    one->setDirectory(QString::fromStdString(folder.path().string()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offeredNames(*one).size() >= 2; }, 5000));
    EXPECT_EQ(offeredNames(*one), (std::set<std::string> { "a.mp4", "B.MKV" }));
    one->selectNameFilter(QStringLiteral("All Files (*)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offeredNames(*one).size() >= 4; }, 5000));
    EXPECT_EQ(offeredNames(*one), (std::set<std::string> { "a.mp4", "B.MKV", "a.srt", "notes.txt" }));

    const auto several
        = MediaFilePanel::make(nullptr, { .allowsMultipleSelection = true, .extensions = { "mp4", "srt" } });
    EXPECT_EQ(several->fileMode(), QFileDialog::ExistingFiles);
}

} // namespace
} // namespace orvan
