// The About panel on Qt's offscreen platform: its geometry from the policy,
// its version line from the resources, one panel at a time, and dragging
// it by anything but its buttons.
#include "Application/Shell/AboutPanel.hpp"
#include "Application/Shell/AppDelegate.hpp"
#include "Platform/Files/Locations.hpp"
#include "Policy/AppPolicy.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace orvan {
namespace {

// Builds the About panel, in most tests through the fixture's make and in the last one through an
// AppDelegate, then checks what its widgets report or how they react to synthetic mouse events.
// The controller's two callbacks write into the fixture: one counts closings, the other collects
// the folders it is asked to open. The policy is static state shared by the process, so a test
// that replaces it affects later panels until the fixture puts the default back. Frames are
// compared as tuples of x, y, width and height, relative to the parent for child widgets.
std::tuple<int, int, int, int> frame(const QWidget& widget)
{
    const QRect geometry = widget.geometry();
    return { geometry.x(), geometry.y(), geometry.width(), geometry.height() };
}

class AboutPanel : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early. Without it the content width of 400 set by
    // the last test would reach any later test that expects 320.
    ~AboutPanel() override { AppPolicy::replaceConfiguration(AppPolicy::Configuration {}); }

    std::vector<std::filesystem::path> opened;
    // The callbacks capture the fixture, so a controller must not outlive it; the tests keep it in
    // a local or a temporary. Without an argument the path is empty, and the tests then expect the
    // build's own resources.
    std::unique_ptr<AboutPanelController> make(std::filesystem::path resources = {})
    {
        return std::make_unique<AboutPanelController>(
            [this] { ++closed; }, [this](const std::filesystem::path& folder) { opened.push_back(folder); },
            std::move(resources));
    }
    int closed = 0;
};

TEST_F(AboutPanel, IsLaidOutFromThePolicyWithTheBuildsVersion)
{
    const auto controller = make();
    EXPECT_EQ(controller->panel().size(), QSize(320, 184));
    // The numbers follow from a margin of 24: the text column starts at 80, which is 24 + 40 for
    // the icon + a gap of 16, and is 320 - 80 - 24 = 216 wide. The full rows are 320 - 2 * 24 =
    // 272 wide.
    EXPECT_EQ(frame(controller->icon()), std::make_tuple(24, 48, 40, 40));
    EXPECT_EQ(frame(controller->name()), std::make_tuple(80, 48, 216, 18));
    EXPECT_EQ(frame(controller->version()), std::make_tuple(80, 66, 216, 18));
    EXPECT_EQ(frame(controller->tagline()), std::make_tuple(24, 112, 272, 18));
    EXPECT_EQ(frame(controller->licensesButton()), std::make_tuple(24, 138, 272, 18));
    EXPECT_EQ(controller->name().text(), "Orvan");
    EXPECT_EQ(controller->tagline().text(), "Fast and confident video player for Linux");
    // The whole tagline shows in its row, at no less than three quarters of
    // the HUD's size.
    const QFont taglineFont = controller->tagline().font();
    EXPECT_LE(QFontMetricsF(taglineFont).horizontalAdvance(controller->tagline().text()), 272);
    // QFontInfo gives the size of the font really used, which can differ from the one requested.
    EXPECT_GE(QFontInfo(taglineFont).pixelSize(), QFontInfo(HUDFeedbackText::font()).pixelSize() * 0.75);
    EXPECT_EQ(controller->licensesButton().text(), "Third-Party Licenses");
    EXPECT_FALSE(controller->icon().pixmap().isNull());
    // The build writes the project's version and a build number.
    const std::string version = controller->version().text().toStdString();
    // The whole line has to match, but the digits may be absent, so a build without a number
    // passes with empty brackets.
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(Version 0\.1\.0 beta \([0-9]*\))"))) << version;

    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->panel()));
    const QImage image = controller->panel().grab().toImage();
    // This point is 4 pixels from the left and 4 above the bottom of the 184 high panel, outside
    // every frame checked above, so it samples the plain background.
    EXPECT_EQ(image.pixelColor(4, 180), QColor(Qt::black));
    const auto saved = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "about-panel.png";
    // QImage::save does not create missing folders.
    std::filesystem::create_directories(saved.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(saved.string())));
}

TEST_F(AboutPanel, AVersionWithoutBuildNumberShowsEmptyBrackets)
{
    EXPECT_EQ(AboutPanelController::versionLine("0.1.0", "12"), "Version 0.1.0 beta (12)");
    test::TemporaryFolder resources;
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the controller reads it.
    std::ofstream(resources.path() / "Info.json") << R"({"CFBundleShortVersionString": "0.1.0"})";
    EXPECT_EQ(make(resources.path())->version().text(), "Version 0.1.0 beta ()");
    // A number where a string is expected counts as an empty version, which leaves two spaces
    // before "beta".
    std::ofstream(resources.path() / "Info.json") << R"({"CFBundleShortVersionString": 1, "CFBundleVersion": "7"})";
    EXPECT_EQ(make(resources.path())->version().text(), "Version  beta (7)");
}

TEST_F(AboutPanel, DraggingItsIconMovesItWhileItsButtonOnlyClicks)
{
    const auto controller = make();
    QDialog& panel = controller->panel();
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QPoint start = panel.pos();

    // A press on the icon lands on the panel, which the drag moves.
    const QPoint onIcon = controller->icon().geometry().center();
    EXPECT_EQ(panel.childAt(onIcon), nullptr);
    QTest::mousePress(&panel, Qt::LeftButton, {}, onIcon);
    QTest::mouseMove(&panel, onIcon + QPoint(30, 20));
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, onIcon + QPoint(30, 20));
    // The window system may apply a move later, so the position is awaited rather than read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.pos() == start + QPoint(30, 20); }, 2000))
        << panel.pos().x() << "," << panel.pos().y();

    const QPoint moved = panel.pos();
    QAbstractButton& button = controller->licensesButton();
    // The pointer travels 50 pixels and comes back, staying within the 272 by 18 button, so the
    // release still counts as a click, while a drag would have moved the panel.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 9));
    QTest::mouseMove(&button, QPoint(60, 12));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 9));
    EXPECT_EQ(panel.pos(), moved);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), Locations::resourceDirectory() / "Third-Party Licenses");
    EXPECT_TRUE(std::filesystem::is_directory(opened.front()));

    QTest::mouseClick(&controller->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(AboutPanel, TheDelegateKeepsOnePanelAndRebuildsItWithTheCurrentPolicy)
{
    AppDelegate::Environment environment;
    environment.scheduler = &MainThreadScheduler::shared();
    AppDelegate delegate(std::move(environment));
    delegate.showAboutPanel();
    // Kept only to compare identities; it is not used again once the panel has been closed.
    AboutPanelController* first = delegate.aboutPanel();
    delegate.showAboutPanel();
    EXPECT_EQ(delegate.aboutPanel(), first);
    int shownPanels = 0;
    // The list covers the whole process, hence the filter for visible dialogs.
    for (const QWidget* each : QApplication::topLevelWidgets())
        shownPanels += qobject_cast<const QDialog*>(each) && each->isVisible() ? 1 : 0;
    EXPECT_EQ(shownPanels, 1);

    AppPolicy::Configuration wider;
    wider.about.contentWidth = 400;
    AppPolicy::replaceConfiguration(wider);
    // Open panels keep their layout.
    EXPECT_EQ(first->panel().width(), 320);
    first->panel().close();
    EXPECT_EQ(delegate.aboutPanel(), nullptr);
    delegate.showAboutPanel();
    ASSERT_NE(delegate.aboutPanel(), nullptr);
    EXPECT_EQ(delegate.aboutPanel()->panel().size(), QSize(400, 184));
    EXPECT_EQ(frame(delegate.aboutPanel()->tagline()), std::make_tuple(24, 112, 352, 18));
}

} // namespace
} // namespace orvan
