// `cmake --install` into a folder of the test's own: the program, its icon
// and a desktop entry that names the installed program and the types of the
// policy's extensions; with the entry installed, a registration as the
// default video player is what the desktop's own tools read back, and the
// rest of the user's mimeapps.list is left as it was.
#include "Application/Shell/DefaultMediaApplication.hpp"

#include "TemporaryFolder.hpp"

#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

namespace orvan {
namespace {

// Installs the built program under a temporary prefix and checks the result as a desktop would see
// it. runTool runs the outside commands and entryValue picks values out of the installed entry,
// whose types are compared with the targets of a registration fed by the installed policy. The XDG
// folders are then turned to the test's own, which has to happen before makeDefault writes, and
// gio reads the outcome back.
struct ToolRun {
    // Stays -1 when the program cannot be started, runs out of time or crashes, so a check for 0
    // fails in those cases too.
    int status = -1;
    std::string out;
};

ToolRun runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    return result;
}

std::string entryValue(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        // Matches only at the start of a line and up to the equals sign, so Icon does not match
        // Icon[de]=x. The first match in any group wins, and a missing key gives the same empty
        // string as an empty value.
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

TEST(Install, InstallsTheProgramItsIconAndAnEntryTheDesktopOpensFilesWith)
{
    test::TemporaryFolder root;
    const auto prefix = root / "prefix";
    const ToolRun install
        = runTool("cmake", { "--install", ORVAN_BUILD_DIR, "--prefix", QString::fromStdString(prefix.string()) });
    ASSERT_EQ(install.status, 0) << install.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "bin/orvan"));
    const auto icon = prefix / "share/icons/hicolor/scalable/apps/net.vantrelske.Orvan.svg";
    EXPECT_NE(root.content(icon).find("<svg"), std::string::npos);
    const auto entryFile = prefix / "share/applications/net.vantrelske.Orvan.desktop";
    const std::string entry = root.content(entryFile);
    EXPECT_EQ(entryValue(entry, "Exec"), "\"" + (prefix / "bin/orvan").string() + "\" %F");
    EXPECT_EQ(entryValue(entry, "Icon"), "net.vantrelske.Orvan");
    const ToolRun validation = runTool("desktop-file-validate", { QString::fromStdString(entryFile.string()) });
    EXPECT_EQ(validation.status, 0) << validation.out;

    // The entry's types are those the registration makes it the default for.
    const auto policy = nlohmann::json::parse(std::ifstream(prefix / "share/orvan/AppPolicy.json"));
    std::deque<std::function<void()>> posted;
    auto registration = DefaultMediaApplication::create({
        .associations = std::make_shared<MimeAppsAssociations>(),
        .filenameExtensions =
            [&](MediaAssociationGroup group) {
                return policy.at("fileAssociations")
                    .at(group == MediaAssociationGroup::video ? "videoFilenameExtensions" : "audioFilenameExtensions")
                    .get<std::vector<std::string>>();
            },
        .post = [&](std::function<void()> task) { posted.push_back(std::move(task)); },
    });
    // The order counts as well: the video types come first, then the audio types, each closed by a
    // semicolon, so types a and b give a;b;.
    std::string types;
    for (const auto group : { MediaAssociationGroup::video, MediaAssociationGroup::audio }) {
        for (const auto& target : registration->targets(group))
            types += target.type + ";";
    }
    EXPECT_EQ(entryValue(entry, "MimeType"), types);
    EXPECT_EQ(registration->targets(MediaAssociationGroup::video).size(), 11u);
    EXPECT_EQ(registration->targets(MediaAssociationGroup::audio).size(), 16u);

    // Registered under a configuration of the test's own, read back by gio.
    const std::string original = "# the user's own\n[Added Associations]\nvideo/mp4=other.desktop;\n\n"
                                 "[Default Applications]\ntext/plain=editor.desktop\nimage/png=viewer.desktop\n";
    // The group of defaults comes last in this text, so the added lines can land at the end of the
    // file and leave all that stands before them to be compared as a whole.
    root.file("config/mimeapps.list", original);
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    const QString config = QString::fromStdString((root / "config").string());
    const QString data = QString::fromStdString((root / "data").string());
    const QString shared = QString::fromStdString((prefix / "share").string());
    desktop.insert("XDG_CONFIG_HOME", config);
    // The test creates no such folder, so no system-wide list of defaults takes part.
    desktop.insert("XDG_CONFIG_DIRS", config + "-system");
    desktop.insert("XDG_DATA_HOME", data);
    desktop.insert("XDG_DATA_DIRS", shared);
    desktop.remove("XDG_CURRENT_DESKTOP");
    // The registration works in this process and gio in a child, so both environments get the same
    // folders. The loop only sets variables; the one removed above has to be unset on its own.
    for (const QString& name : desktop.keys()) {
        if (name.startsWith("XDG_"))
            qputenv(name.toUtf8().constData(), desktop.value(name).toUtf8());
    }
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_FALSE(registration->isDefault(MediaAssociationGroup::video));
    // Stays empty until the callback runs, which tells no report at all from a report without
    // failures.
    std::optional<std::vector<DefaultMediaApplication::Failure>> failures;
    registration->makeDefault(MediaAssociationGroup::video, [&](const auto& reported) { failures = reported; });
    while (!posted.empty()) {
        // Taken off the queue before it runs, so a task may post further ones, which run in turn
        // until none is left.
        auto task = std::move(posted.front());
        posted.pop_front();
        task();
    }
    ASSERT_TRUE(failures);
    EXPECT_TRUE(failures->empty());
    EXPECT_TRUE(registration->isDefault(MediaAssociationGroup::video));
    const std::string written = root.content("config/mimeapps.list");
    EXPECT_EQ(written.substr(0, original.size()), original) << written;
    std::string added;
    for (const auto& target : registration->targets(MediaAssociationGroup::video))
        added += target.type + "=net.vantrelske.Orvan.desktop\n";
    // substr throws when its start lies past the end; the min turns a file that came out too short
    // into an ordinary failed comparison.
    EXPECT_EQ(written.substr(std::min(original.size(), written.size())), added);

    // The user's list names another program for video/mp4 among its added associations, so this
    // also shows that the default entry takes precedence over it.
    const ToolRun gio = runTool("gio", { "mime", "video/mp4" }, desktop);
    EXPECT_EQ(gio.status, 0) << gio.out;
    EXPECT_NE(gio.out.find("Default application for “video/mp4”: net.vantrelske.Orvan.desktop"), std::string::npos)
        << gio.out;
    const ToolRun other = runTool("gio", { "mime", "video/webm" }, desktop);
    EXPECT_NE(other.out.find("net.vantrelske.Orvan.desktop"), std::string::npos) << other.out;
}

} // namespace
} // namespace orvan
