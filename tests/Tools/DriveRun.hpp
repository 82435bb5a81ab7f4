#pragma once

// orvan-drive run as its own process on a script, for the tests of the tool:
// its exit, its output and its JSON lines by the script's line number, and
// the captures kept for a look after the run.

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
#include <vector>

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

// The records of the trace the driver left in OUTDIR, in order.
inline std::vector<nlohmann::json> traceRecords(const QString& outputDirectory)
{
    std::vector<nlohmann::json> records;
    std::ifstream trace((outputDirectory + "/trace.jsonl").toStdString());
    for (std::string line; std::getline(trace, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded())
            records.push_back(record);
    }
    return records;
}

// Copies the captures into the build's test output, named after the test,
// where they stay for a look after the run.
inline void keepCaptures(const QTemporaryDir& output, const std::string& prefix, const std::vector<std::string>& names)
{
    const std::filesystem::path folder = ORVAN_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    for (const auto& name : names) {
        const auto kept = folder / (prefix + "-" + name + ".png");
        std::filesystem::remove(kept);
        std::error_code failure;
        std::filesystem::copy_file(output.filePath("out/" + QString::fromStdString(name) + ".png").toStdString(), kept,
            failure);
    }
}

} // namespace orvan::test
