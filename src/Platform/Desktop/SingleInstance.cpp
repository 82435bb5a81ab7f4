/*
 * Claims a D-Bus name so that one process per session serves open requests, and lets later
 * processes pass their files to it. claim() exports the object and then asks for the name. Success
 * keeps the object in service_, while a name already owned elsewhere makes this process a client
 * that sends Open or Activate and blocks for the reply. In the owner, Service checks those calls,
 * answers them and passes them to the Requests callbacks. fileURI() writes the form that
 * localFiles() reads, so the two must change together.
 */
#include "Platform/Desktop/SingleInstance.hpp"

#include "Platform/Log.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QUrl>
#include <QVariantMap>

#include <cmath>

namespace orvan {

namespace {

// handleMessage() compares signatures by hand, so an argument changed here must change there too:
// Open's "as" and "a{sv}" are matched as "asa{sv}".
constexpr const char* introspection = R"(  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
)";

// A file's URI with the bytes of its path percent-encoded, so that a name
// that is not UTF-8 arrives as it is.
QString fileURI(const std::filesystem::path& file)
{
    const QByteArray path = QByteArray::fromStdString(std::filesystem::absolute(file).lexically_normal().string());
    return QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
}

// The local files among the URIs, each path the bytes its URI encodes;
// anything else (another scheme, another host, not a URI) is left out.
std::vector<std::filesystem::path> localFiles(const QStringList& uris)
{
    std::vector<std::filesystem::path> files;
    for (const QString& text : uris) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("file") && url.host().isEmpty()
            && url.path().startsWith(QLatin1Char('/')))
            files.emplace_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
        else
            Log::write("an open request for something other than a local file was refused.");
    }
    return files;
}

} // namespace

// The exported object: Activate and Open, answered at once; the work runs
// on a later turn of the main loop, so the caller never waits for a file to
// load.
class SingleInstance::Service final : public QDBusVirtualObject {
public:
    explicit Service(Requests& requests)
        : requests_(requests)
    {
    }

    QString introspect(const QString&) const override { return QString::fromLatin1(introspection); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False leaves a call for another interface to Qt's own D-Bus handling.
        if (message.interface() != QLatin1String(interfaceName))
            return false;
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (member == QLatin1String("Activate") && message.signature() == QLatin1String("a{sv}")) {
            // The reply goes out before the callback runs, because the sender is blocked in
            // claim() with a time limit.
            connection.send(message.createReply());
            if (requests_.activate)
                requests_.activate();
            return true;
        }
        if (member == QLatin1String("Open") && message.signature() == QLatin1String("asa{sv}")) {
            connection.send(message.createReply());
            // The signature check above makes the first argument a string list. When no URI
            // survives the filter the sender still has its reply, but open is not called, which
            // keeps its list non-empty.
            const auto files = localFiles(arguments.value(0).toStringList());
            if (!files.empty() && requests_.open)
                requests_.open(files);
            return true;
        }
        if (member == QLatin1String("ActivateAction") && message.signature() == QLatin1String("sava{sv}")) {
            // The player offers no actions.
            connection.send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("No such action.")));
            return true;
        }
        // Reached by unknown names and also by known names with the wrong argument types.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method.")));
        return true;
    }

private:
    // Refers to SingleInstance::requests_, which is declared before service_ and so is destroyed
    // after it.
    Requests& requests_;
};

SingleInstance::SingleInstance(Requests requests)
    : requests_(std::move(requests))
{
}

SingleInstance::~SingleInstance()
{
    // Set only when claim() won the name; otherwise there is nothing on the bus to withdraw. The
    // object is unregistered before the member's destructor frees it.
    if (!service_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(serviceName));
    bus.unregisterObject(QLatin1String(objectPath));
}

SingleInstance::Outcome SingleInstance::claim(const std::vector<std::filesystem::path>& files, double replyTimeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Outcome::alone;
    // The object is there before the name, so whoever finds the name finds it.
    auto service = std::make_unique<Service>(requests_);
    if (!bus.registerVirtualObject(QLatin1String(objectPath), service.get()))
        return Outcome::alone;
    // The bus grants the name to a single connection, which settles the race between two instances
    // starting together.
    if (bus.registerService(QLatin1String(serviceName))) {
        service_ = std::move(service);
        return Outcome::primary;
    }
    // From here on this process is at most a client, and the object must leave the bus before the
    // local pointer frees it.
    bus.unregisterObject(QLatin1String(objectPath));
    const QDBusError refused = bus.lastError();
    QDBusConnectionInterface* names = bus.interface();
    // Separates a name held by another instance from a name refused for some other reason. A
    // failed query yields false and also ends as alone.
    if (!names || !names->isServiceRegistered(QLatin1String(serviceName)).value()) {
        Log::write("the session bus refused the name " + std::string(serviceName) + ": "
            + refused.message().toStdString());
        return Outcome::alone;
    }

    QDBusMessage call;
    if (files.empty()) {
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
            QLatin1String(interfaceName), QStringLiteral("Activate"));
        // The empty map is still required: the owner matches Activate on the signature "a{sv}".
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const auto& file : files)
            uris << fileURI(file);
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
            QLatin1String(interfaceName), QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    // Seconds to milliseconds, kept within the range of int: 0.5 gives 500, -1 gives 0, 1000 gives
    // 600000, and NaN or infinity gives 5000.
    const double milliseconds = std::isfinite(replyTimeout) ? std::clamp(replyTimeout, 0.0, 600.0) * 1000 : 5000;
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(milliseconds));
    // An error reply counts as unanswered, just as a timeout does.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Outcome::handedOver;
    Log::write("the running Orvan did not answer (" + reply.errorMessage().toStdString() + "); opening here.");
    return Outcome::unanswered;
}

} // namespace orvan
