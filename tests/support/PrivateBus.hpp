#pragma once

#include <QProcess>
#include <QString>

namespace orvan::test {

// A session bus of the test's own, so no other test's player takes its
// names or files. `useForThisProcess` also makes it this process's session
// bus (read when the process first connects).
class PrivateBus {
public:
    explicit PrivateBus(bool useForThisProcess = false)
    {
        daemon_.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        if (daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (useForThisProcess)
            qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace orvan::test
