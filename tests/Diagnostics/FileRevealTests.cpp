/*
 * Checks over a real session bus that revealing a file reaches the file manager as a ShowItems
 * call with that file's URL. A virtual object registered under the file manager's name receives
 * the call and stores its argument, while the test polls for it from an event loop. Without a bus,
 * or with the name taken, the test is skipped.
 */
#include "Platform/Desktop/FileReveal.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace orvan {
namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager on the session bus that only remembers what it was asked
// to show.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(R"(<interface name="org.freedesktop.FileManager1">)"
                              R"(<method name="ShowItems"><arg type="as" direction="in"/>)"
                              R"(<arg type="s" direction="in"/></method></interface>)");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The interface has the same name as the service, so one constant serves both. Returning
        // false reports any other call as not handled.
        if (message.interface() != service || message.member() != QStringLiteral("ShowItems"))
            return false;
        {
            std::lock_guard guard(mutex_);
            // A call without arguments gives an empty list, which the test's poll treats as
            // nothing received yet.
            shown_ = message.arguments().value(0).toStringList();
        }
        connection.send(message.createReply());
        return true;
    }

    QStringList shown() const
    {
        std::lock_guard guard(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    QStringList shown_;
};

TEST(DesktopFileReveal, AsksTheFileManagerToShowTheFile)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    FakeFileManager manager;
    // Never stand in for a real file manager: if one owns the name, skip.
    if (!connection.registerService(service) || !connection.registerVirtualObject(objectPath, &manager))
        GTEST_SKIP() << "the file manager name is taken on this bus";

    // The file is never created, as only the request is checked. The spaces make the URL's exact
    // spelling part of the comparison.
    const std::filesystem::path file = "/tmp/Playback Diagnostics 2024-03-05 07-08-09 0f8e3c1a.jsonl";
    DesktopFileReveal().reveal(file);

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!manager.shown().isEmpty())
            loop.quit();
    });
    // Looks every 5 ms and leaves on the first non-empty list. If none comes, the loop ends after
    // ten seconds and the comparison below fails on an empty list.
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a guard, not a measurement
    loop.exec();

    EXPECT_EQ(manager.shown(), QStringList { QUrl::fromLocalFile(QString::fromStdString(file.string())).toString() });
    // Must happen before the function ends, because the manager is a local that the connection
    // still points to.
    connection.unregisterObject(objectPath);
    connection.unregisterService(service);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

} // namespace
} // namespace orvan
