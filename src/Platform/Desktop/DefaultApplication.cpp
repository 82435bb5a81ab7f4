/*
 * Looks up and sets default applications in the desktop's mimeapps.list files. One method finds
 * the MIME type for a file name extension; another searches the list files in order of precedence
 * and stops at the first that names an application for the type. Setting a default touches only
 * the user's own file: its text is read, edited as a list of lines and written back as a whole, so
 * that comments and other sections are carried over.
 */
#include "Platform/Desktop/DefaultApplication.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <sstream>

namespace orvan {

namespace {

constexpr std::string_view defaultsSection = "[Default Applications]";

// The carriage return counts as blank, so files with Windows line ends are read alike.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Gives at least one line, even for empty text. A final newline yields an empty last line ("a\n"
// becomes "a" and ""), so joining the lines with newlines restores the text exactly.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

bool isSectionHeader(const std::string& line)
{
    const std::string text = trimmed(line);
    return !text.empty() && text.front() == '[';
}

// The key of a "key=value" line; none for comments, blanks and headers.
std::optional<std::string> keyOf(const std::string& line)
{
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#' || text.front() == '[')
        return std::nullopt;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return trimmed(std::string_view(text).substr(0, equals));
}

// The first entry a file names as the type's default; none when it names none.
std::optional<std::string> defaultIn(const QString& file, const std::string& mimeType)
{
    QFile input(file);
    // A file that is missing or unreadable counts as naming no default, which lets the lookup go
    // on to the next one.
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inDefaults = false;
    for (const std::string& line : linesOf(input.readAll().toStdString())) {
        if (isSectionHeader(line)) {
            // Any other header ends the section, and a second header of the same name opens it
            // again.
            inDefaults = trimmed(line) == defaultsSection;
            continue;
        }
        if (!inDefaults || keyOf(line) != mimeType)
            continue;
        const std::string value = trimmed(std::string_view(line).substr(line.find('=') + 1));
        std::istringstream entries(value);
        // The value is a list separated by semicolons, and blank entries are passed over:
        // ";a.desktop;b.desktop;" gives "a.desktop". If all are blank, the search continues with
        // the following lines.
        for (std::string entry; std::getline(entries, entry, ';');) {
            if (!trimmed(entry).empty())
                return trimmed(entry);
        }
    }
    return std::nullopt;
}

QStringList desktopNames()
{
    // The variable may name several desktops in order of preference. They are lowered to match the
    // file names: "ubuntu:GNOME" gives "ubuntu" and "gnome".
    QStringList names;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        names << name.toLower();
    return names;
}

QStringList folders(const char* variable, const QString& fallback)
{
    // A variable that is unset, empty or only colons gives the fallback list.
    const QStringList given = qEnvironmentVariable(variable).split(':', Qt::SkipEmptyParts);
    return given.isEmpty() ? fallback.split(':') : given;
}

QString home(const char* variable, const QString& fallback)
{
    // A relative path is ignored like an unset variable. The fallback starts with a slash, as it
    // is joined straight to the home folder.
    const QString given = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(given) ? given : QDir::homePath() + fallback;
}

} // namespace

std::optional<std::string> MimeAppsAssociations::mimeType(const std::string& extension,
    const std::string& mediaType) const
{
    static const QMimeDatabase database;
    const QString prefix = QString::fromStdString(mediaType) + '/';
    // The made-up name "x.<extension>" is matched by its pattern alone, so no file needs to exist.
    // With the media type "video" the first candidate starting with "video/" is taken, and
    // candidates of other kinds before it are passed over.
    for (const QMimeType& type : database.mimeTypesForFileName(QStringLiteral("x.") + QString::fromStdString(extension))) {
        if (type.name().startsWith(prefix))
            return type.name().toStdString();
    }
    return std::nullopt;
}

std::vector<std::string> MimeAppsAssociations::lookupFiles()
{
    const QStringList desktops = desktopNames();
    QStringList places { home("XDG_CONFIG_HOME", "/.config") };
    places << folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    places << home("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/applications");
    for (const QString& folder : folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        places << folder + QStringLiteral("/applications");
    std::vector<std::string> files;
    // The order is the precedence: the user's places come before the system's, and in each place
    // the desktops' own files come before the plain one. For "gnome", gnome-mimeapps.list in the
    // user's configuration folder is first, then mimeapps.list beside it.
    for (const QString& place : places) {
        for (const QString& desktop : desktops)
            files.push_back((place + '/' + desktop + QStringLiteral("-mimeapps.list")).toStdString());
        files.push_back((place + QStringLiteral("/mimeapps.list")).toStdString());
    }
    return files;
}

std::string MimeAppsAssociations::userFile()
{
    return (home("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/mimeapps.list")).toStdString();
}

std::optional<std::string> MimeAppsAssociations::defaultApplication(const std::string& mimeType) const
{
    for (const std::string& file : lookupFiles()) {
        if (auto entry = defaultIn(QString::fromStdString(file), mimeType))
            return entry;
    }
    return std::nullopt;
}

std::string MimeAppsAssociations::withDefault(const std::string& text, const std::string& mimeType,
    const std::string& desktopEntry)
{
    std::vector<std::string> lines = linesOf(text);
    const std::string entry = mimeType + "=" + desktopEntry;
    // Where a new entry would go. For the lines "[Default Applications]", "a/b=x.desktop", "" and
    // "[Other]", the header sets it to 1, the entry raises it to 2 and the blank leaves it, so the
    // new line lands above the blank.
    std::optional<std::size_t> sectionEnd;
    bool inDefaults = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (isSectionHeader(lines[index])) {
            inDefaults = trimmed(lines[index]) == defaultsSection;
            if (inDefaults)
                sectionEnd = index + 1;
            continue;
        }
        if (!inDefaults)
            continue;
        if (keyOf(lines[index]) == mimeType) {
            // The whole line is replaced, including any further applications it listed. The search
            // stops at this first match, the line a lookup also meets first.
            lines[index] = entry;
            sectionEnd.reset();
            break;
        }
        // A new entry goes after the section's last line that is not blank.
        if (!trimmed(lines[index]).empty())
            sectionEnd = index + 1;
    }
    if (sectionEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
    } else if (std::none_of(lines.begin(), lines.end(), [&](const std::string& line) { return line == entry; })) {
        // No section yet: one at the end, after a blank line.
        if (!lines.back().empty())
            lines.emplace_back();
        // The last line is empty here and stays last, so the text ends with a newline. Empty text
        // has only that line and gets no blank before the header: the result is the header, the
        // entry and a final newline.
        if (lines.size() > 1)
            lines.insert(lines.end() - 1, "");
        lines.insert(lines.end() - 1, std::string(defaultsSection));
        lines.insert(lines.end() - 1, entry);
    }
    std::string result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            result += '\n';
        result += lines[index];
    }
    return result;
}

// The completion, if given, is called once before this returns: with none on success, else with a
// message naming the file and the reason.
void MimeAppsAssociations::setDefaultApplication(const std::string& desktopEntry, const std::string& mimeType,
    Completion completion)
{
    const QString path = QString::fromStdString(userFile());
    const auto fail = [&](const QString& reason) {
        if (completion)
            completion(QStringLiteral("The file “%1” could not be written: %2.").arg(path, reason).toStdString());
    };
    QFile current(path);
    std::string text;
    // A missing file is treated as empty text. One that exists but cannot be read ends the
    // attempt, since writing would lose its contents.
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return fail(current.errorString());
        text = current.readAll().toStdString();
        current.close();
    }
    // The folder may not exist yet; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("its folder could not be made"));
    // The text goes to a temporary file that replaces the old one only at commit, so a failure
    // before that leaves the old file whole.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly))
        return fail(output.errorString());
    const std::string written = withDefault(text, mimeType, desktopEntry);
    if (output.write(written.data(), static_cast<qint64>(written.size())) != static_cast<qint64>(written.size()))
        return fail(output.errorString());
    if (!output.commit())
        return fail(output.errorString());
    if (completion)
        completion(std::nullopt);
}

} // namespace orvan
