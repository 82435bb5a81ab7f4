#pragma once

// orvan-drive run as its own process on a script, and what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace orvan::test {

struct DriveRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    // The JSON lines by the script's line number.
    std::map<int, nlohmann::json> lines;

    double position(int line) const { return lines.at(line).at("position").get<double>(); }
    bool paused(int line) const { return lines.at(line).at("paused").get<bool>(); }
};

// The driver run with OUTDIR `outputDirectory`, its script beside it; under
// `wrapper` (a command that runs the rest of its arguments) when one is given,
// and with the options before its CLIP.
inline DriveRun driveInto(const std::filesystem::path& clip, const std::string& script, const QString& outputDirectory,
    const QStringList& wrapper = {}, const QStringList& options = {})
{
    const auto scriptFile = std::filesystem::path(outputDirectory.toStdString()).parent_path() / "script.txt";
    std::filesystem::create_directories(scriptFile.parent_path());
    std::ofstream(scriptFile) << script;
    QStringList arguments = wrapper;
    arguments << ORVAN_DRIVE_TOOL << options << QString::fromStdString(clip.string())
              << QString::fromStdString(scriptFile.string()) << outputDirectory;
    QProcess tool;
    tool.start(arguments.takeFirst(), arguments);
    DriveRun run;
    if (!tool.waitForFinished(240000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput().toStdString();
    run.err = tool.readAllStandardError().toStdString();
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.contains("line"))
            run.lines[record.at("line").get<int>()] = record;
    }
    return run;
}

inline DriveRun drive(const std::filesystem::path& clip, const std::string& script, const QTemporaryDir& output)
{
    return driveInto(clip, script, output.filePath("out"));
}

// Through the program's own window, with real input.
inline DriveRun driveWindow(const std::filesystem::path& clip, const std::string& script, const QTemporaryDir& output)
{
    return driveInto(clip, script, output.filePath("out"), {}, { "--window" });
}

} // namespace orvan::test
