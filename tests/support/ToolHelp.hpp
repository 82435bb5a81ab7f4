#pragma once

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace orvan::test {

// A command-line tool answers --help with its usage, beginning with
// `usageStart`, and explains each of its exit statuses; it exits 0.
inline void expectHelpExplainsExitStatuses(const QString& program, const char* usageStart,
    std::initializer_list<int> statuses)
{
    QProcess tool;
    tool.start(program, { "--help" });
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0);
    const auto usage = tool.readAllStandardOutput();
    EXPECT_TRUE(usage.startsWith(usageStart)) << usage.toStdString();
    for (const int status : statuses)
        EXPECT_NE(usage.indexOf(QString("  %1  ").arg(status).toUtf8()), -1)
            << "exit status " << status << " is explained";
}

} // namespace orvan::test
