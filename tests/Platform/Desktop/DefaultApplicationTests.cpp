// The freedesktop associations: a default set in the user's mimeapps.list
// leaves every other byte of it alone, the files are read in their lookup
// order, and a file that cannot be replaced is reported and stays as it was.
#include "Platform/Desktop/DefaultApplication.hpp"

#include "TemporaryFolder.hpp"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan {
namespace {

// The variables the lookup reads, set for the test and restored after it.
class Surroundings {
public:
    // Points the lookup at four folders under the root, so the associations of the machine's own
    // user and system are not read.
    explicit Surroundings(const std::filesystem::path& root)
    {
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                 "XDG_CURRENT_DESKTOP" }) {
            // Whether the variable was set is kept beside its value, because qgetenv returns an
            // empty array both for an unset variable and for an empty one.
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        }
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString((root / "etc").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((root / "share").string()));
        // Two desktops in order of preference. Their names in lower case are the prefixes of
        // test-mimeapps.list and other-mimeapps.list below.
        qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    }
    ~Surroundings()
    {
        for (const auto& [name, value, set] : saved_) {
            // An unset variable is removed again and not left empty, as the two can mean different
            // things to a reader.
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

TEST(MimeAppsAssociations, SettingADefaultKeepsEveryOtherLineInPlace)
{
    const std::string entry = "net.vantrelske.Orvan.desktop";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The whole text is compared, so a moved blank line or comment would fail. A line under Added
    // Associations is no default and stays, even for the same type. The spaces in "video/mp4 = "
    // do not hide the key, and its whole list is replaced by the one entry. In the CRLF case the
    // new line alone ends in a plain LF.
    const Case cases[] = {
        { "no file", "", "[Default Applications]\nvideo/mp4=" + entry + "\n" },
        { "no newline at the end, no section", "# mine\n[Added Associations]\nvideo/mp4=other.desktop;",
            "# mine\n[Added Associations]\nvideo/mp4=other.desktop;\n\n[Default Applications]\nvideo/mp4=" + entry
                + "\n" },
        { "the type's default replaced where it stands",
            "[Default Applications]\n# keep\nvideo/webm=other.desktop\nvideo/mp4 = other.desktop;x.desktop;\n"
            "text/plain=editor.desktop\n",
            "[Default Applications]\n# keep\nvideo/webm=other.desktop\nvideo/mp4=" + entry
                + "\ntext/plain=editor.desktop\n" },
        { "a new type after the section's last line, before the next section",
            "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nvideo/mp4=other.desktop;\n",
            "[Default Applications]\ntext/plain=editor.desktop\nvideo/mp4=" + entry
                + "\n\n[Added Associations]\nvideo/mp4=other.desktop;\n" },
        { "CRLF lines of others kept", "[Default Applications]\r\ntext/plain=editor.desktop\r\n",
            "[Default Applications]\r\ntext/plain=editor.desktop\r\nvideo/mp4=" + entry + "\n" },
    };
    for (const Case& each : cases)
        EXPECT_EQ(MimeAppsAssociations::withDefault(each.before, "video/mp4", entry), each.after) << each.name;
}

TEST(MimeAppsAssociations, DefaultsAreReadInLookupOrderAndWrittenToTheUsersFile)
{
    test::TemporaryFolder root;
    // Declared after the root, so the variables are restored before the folder is removed.
    Surroundings surroundings(root.path());
    MimeAppsAssociations associations;
    // The same object is asked again as files appear, so an answer kept from an earlier read would
    // fail the test.
    EXPECT_EQ(associations.defaultApplication("video/mp4"), std::nullopt);
    root.file("share/applications/mimeapps.list", "[Default Applications]\nvideo/mp4=system.desktop\n");
    // The configuration folder goes before the data folder, so this file wins over share. The
    // empty item before the first semicolon is skipped and desktop.desktop is taken.
    root.file("etc/other-mimeapps.list", "[Default Applications]\nvideo/mp4=;desktop.desktop;x.desktop\n");
    EXPECT_EQ(associations.defaultApplication("video/mp4"), "desktop.desktop");
    root.file("config/mimeapps.list", "[Added Associations]\nvideo/mp4=added.desktop\n");
    EXPECT_EQ(associations.defaultApplication("video/mp4"), "desktop.desktop") << "only defaults count";

    // The default section stands last, so the new lines go at the very end and the expected file
    // is this text plus two lines.
    const std::string original = "# the user's own\n[Added Associations]\nvideo/mp4=added.desktop\n\n"
                                 "[Default Applications]\ntext/plain=editor.desktop\n";
    root.file("config/mimeapps.list", original);
    // An empty optional reports success. The answers are checked right after the loop, so the
    // callback has to run within the call.
    std::vector<std::optional<std::string>> answers;
    for (const char* type : { "video/mp4", "video/mp2t" }) {
        associations.setDefaultApplication("net.vantrelske.Orvan.desktop", type,
            [&](const std::optional<std::string>& failure) { answers.push_back(failure); });
    }
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>> { std::nullopt, std::nullopt }));
    EXPECT_EQ(root.content("config/mimeapps.list"),
        original + "video/mp4=net.vantrelske.Orvan.desktop\nvideo/mp2t=net.vantrelske.Orvan.desktop\n");
    EXPECT_EQ(associations.defaultApplication("video/mp4"), "net.vantrelske.Orvan.desktop");
    // A desktop's own file in the user's folder comes first.
    root.file("config/test-mimeapps.list", "[Default Applications]\nvideo/mp4=mine.desktop\n");
    EXPECT_EQ(associations.defaultApplication("video/mp4"), "mine.desktop");
}

TEST(MimeAppsAssociations, AFileThatCannotBeReplacedIsReportedAndStaysAsItWas)
{
    test::TemporaryFolder root;
    Surroundings surroundings(root.path());
    const std::string original = "[Default Applications]\ntext/plain=editor.desktop\n";
    const auto file = root.file("config/mimeapps.list", original);
    // The file itself may be written; its folder may not.
    ::chmod(root.path().c_str(), 0755);
    ::chmod(file.c_str(), 0666);
    ::chmod((root / "config").c_str(), 0555);
    // The super-user writes into any folder: the attempt runs as nobody.
    int answer[2];
    // The child has its own copy of the memory, so a variable set in its callback would not reach
    // the parent. The message travels through a pipe.
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        // The group is changed first, because after giving up the user the process may no longer
        // change it. Exit code 2 tells the parent that the switch failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // Reaches the parent unchanged if the callback never runs. The child then ends with _exit,
        // so it neither runs the remaining tests nor removes the parent's folder.
        std::string reported = "(no answer)";
        MimeAppsAssociations().setDefaultApplication("net.vantrelske.Orvan.desktop", "video/mp4",
            [&](const std::optional<std::string>& failure) { reported = failure ? *failure : "(succeeded)"; });
        (void)!::write(answer[1], reported.data(), reported.size());
        ::close(answer[1]);
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string reported;
    char buffer[512];
    // Reading ends at the end of the file, which comes once no process holds the write end. That
    // is why the parent closed its own copy first.
    for (ssize_t count; (count = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, static_cast<std::size_t>(count));
    ::close(answer[0]);
    // Waiting comes after reading, so a child with a long message cannot get stuck on a full pipe
    // while the parent waits for it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod((root / "config").c_str(), 0755);
    // An ASSERT leaves the test at once, so it follows the chmod that makes the folder writable
    // again; otherwise the temporary folder could not be emptied.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Searching backwards from position 0 tests for a prefix. The reason after it comes from the
    // system and is not compared.
    EXPECT_EQ(reported.rfind("The file “" + file.string() + "” could not be written: ", 0), 0u) << reported;
    EXPECT_EQ(root.content(file), original);
}

TEST(MimeAppsAssociations, TypesOfThePolicysExtensions)
{
    MimeAppsAssociations associations;
    struct Case {
        const char* extension;
        const char* mediaType;
        std::optional<std::string> type;
    };
    // The second argument names the wanted kind, and a type of another kind is not offered in its
    // place: m4v gives video/mp4, while rm gives nothing for video.
    const Case cases[] = {
        { "mts", "video", "video/mp2t" },
        { "m4v", "video", "video/mp4" },
        { "rm", "video", std::nullopt }, // only an application type
        { "ogg", "audio", "audio/ogg" },
        { "caf", "audio", std::nullopt },
    };
    for (const Case& each : cases)
        EXPECT_EQ(associations.mimeType(each.extension, each.mediaType), each.type) << each.extension;
}

} // namespace
} // namespace orvan
