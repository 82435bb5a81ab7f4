// The attach panel as Qt draws it: the files it offers in a folder, read
// from its own list once the folder has loaded.
#include "TemporaryFolder.hpp"
#include "Window/Views/SubtitleFilePanel.hpp"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace orvan {
namespace {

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

    const auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto offered = [&] {
        std::set<std::string> names;
        const QAbstractItemModel& model = *list->model();
        for (int row = 0; row < model.rowCount(list->rootIndex()); ++row)
            names.insert(model.index(row, 0, list->rootIndex()).data().toString().toStdString());
        return names;
    };
    // The folder loads on a thread of Qt's own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered().size() >= 5; }, 5000)) << offered().size();
    EXPECT_EQ(offered(), (std::set<std::string> { "a.srt", "B.SRT", "c.Srt", "d.ass", "more" }));
}

} // namespace
} // namespace orvan
