/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the file's parent folder
 * when that fails. reveal() sends the call and returns at once. The fallback runs directly if the
 * session bus is not connected, or later, from the watcher's finished signal, if the answer is an
 * error.
 */
#include "Platform/Desktop/FileReveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvan {
namespace {

QUrl fileUrl(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

void openFolder(const std::filesystem::path& file)
{
    // Opening a URL needs the GUI services; a program without them has no
    // desktop to show the folder on.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QDesktopServices::openUrl(fileUrl(file.parent_path()));
}

} // namespace

void DesktopFileReveal::reveal(const std::filesystem::path& file)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(file);
        return;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { fileUrl(file).toString() } << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The path is captured by value, since the caller's reference may be gone when the answer
    // arrives.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            openFolder(file);
        // Deferred, because the watcher is still emitting this signal.
        finished->deleteLater();
    });
}

} // namespace orvan
