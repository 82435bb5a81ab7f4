/*
 * Presents the player on the session bus through the MPRIS interfaces, so that the desktop can
 * read what is playing and send play, pause and toggle commands. One virtual object receives the
 * method calls: handleMessage() replies first and then queues a playback command for the main
 * loop, where its handler runs. In the other direction, a setter compares the player's properties
 * before and after its change and sends the differences as one signal. The public class forwards
 * to this inner service. If registration fails, the setters still store their state but announce
 * nothing.
 */
#include "Platform/Desktop/RemoteCommandCenter.hpp"

#include "Platform/Log.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <cmath>

namespace orvan {

namespace {

constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// Written by hand, since a virtual object has no slots or properties for Qt to describe. It has to
// stay in step with handleMessage(), rootProperties() and playerProperties(), in names as well as
// in types.
constexpr const char* mprisIntrospection = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg type="x" name="Offset" direction="in"/></method>
    <method name="SetPosition">
      <arg type="o" name="TrackId" direction="in"/>
      <arg type="x" name="Position" direction="in"/>
    </method>
    <method name="OpenUri"><arg type="s" name="Uri" direction="in"/></method>
    <signal name="Seeked"><arg type="x" name="Position"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="GetAll">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <method name="Set">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg type="s" name="interface_name"/>
      <arg type="a{sv}" name="changed_properties"/>
      <arg type="as" name="invalidated_properties"/>
    </signal>
  </interface>
)";

// Microseconds, as MPRIS counts time; what is not a finite time is 0.
qlonglong microseconds(double seconds)
{
    // Must come before the rounding, because llround() has no defined result for NaN or infinity.
    // Negative times become 0 as well.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    constexpr double longest = 9.0e12; // seconds: far beyond any media, well inside 64 bits
    // 1.5 seconds gives 1500000. The cap gives 9.0e18, just under the signed 64-bit limit of about
    // 9.22e18, so the conversion cannot overflow.
    return static_cast<qlonglong>(std::llround((seconds < longest ? seconds : longest) * 1e6));
}

QString statusName(NowPlayingStatus status)
{
    switch (status) {
    case NowPlayingStatus::playing:
        return QStringLiteral("Playing");
    case NowPlayingStatus::paused:
        return QStringLiteral("Paused");
    case NowPlayingStatus::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The result indexes handlers_ and enabled_, which have three slots each, so the enum's values
// must lie between 0 and 2. Another command needs larger arrays.
std::size_t indexOf(RemoteCommand command) { return static_cast<std::size_t>(command); }

} // namespace

// Gets raw messages and builds each answer itself. A new method or property therefore needs code
// here as well as an entry in the introspection text.
class MPRISRemoteCommandCenter::Service final : public QDBusVirtualObject {
public:
    Service(double minimumRate, double maximumRate, QDBusConnection bus)
        : minimumRate_(minimumRate)
        , maximumRate_(maximumRate)
        , bus_(std::move(bus))
        , alive_(std::make_shared<bool>(true))
    {
    }

    // Withdraws only what serve() completed; a failed serve() has already undone its own part. The
    // name goes before the object, so that clients see the player leave before its path stops
    // answering.
    ~Service() override
    {
        if (!serving_)
            return;
        bus_.unregisterService(QLatin1String(serviceName));
        bus_.unregisterObject(QLatin1String(objectPath));
    }

    bool serve()
    {
        if (!bus_.isConnected()) {
            Log::debug("the desktop's media keys are not served: no session bus.");
            return false;
        }
        // The object is registered before the name, so a client that reacts to the name appearing
        // already finds something to talk to.
        if (!bus_.registerVirtualObject(QLatin1String(objectPath), this)) {
            Log::debug("the desktop's media keys are not served: " + bus_.lastError().message().toStdString());
            return false;
        }
        if (!bus_.registerService(QLatin1String(serviceName))) {
            Log::debug("the desktop's media keys are not served: " + bus_.lastError().message().toStdString());
            // The name was not granted, for example because another process owns it. The object is
            // taken back so that no half-registered player remains.
            bus_.unregisterObject(QLatin1String(objectPath));
            return false;
        }
        serving_ = true;
        return true;
    }

    bool isServing() const { return serving_; }

    void setHandler(RemoteCommand command, std::function<void()> handler)
    {
        // Replaces the earlier handler; an empty function removes it. No property depends on
        // handlers, so nothing is announced.
        handlers_[indexOf(command)] = std::move(handler);
    }

    void setEnabled(RemoteCommand command, bool enabled)
    {
        // The snapshot has to be taken before the flag changes, or there would be no difference to
        // announce. Play and pause show up as CanPlay and CanPause, while the toggle's flag
        // appears in no property and changing it sends nothing.
        const QVariantMap before = playerProperties();
        enabled_[indexOf(command)] = enabled;
        announceChanges(before);
    }

    void setNowPlaying(const std::optional<NowPlayingInfo>& info, NowPlayingStatus status)
    {
        // Both fields change between one snapshot and one comparison, so clients get a new track
        // and its status in a single signal and see no mixture of old and new.
        const QVariantMap before = playerProperties();
        info_ = info;
        status_ = status;
        announceChanges(before);
    }

    QString introspect(const QString&) const override { return QString::fromLatin1(mprisIntrospection); }

    // Returns true on every path, which tells Qt that the message has been dealt with; each path
    // must therefore send its own reply or error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == QLatin1String(propertiesInterface)) {
            connection.send(answerProperties(message));
            return true;
        }
        // D-Bus lets a caller leave out the interface. The member name alone then decides, here
        // and in the player's branch below.
        if (interface == QLatin1String(rootInterface) || interface.isEmpty()) {
            // Acknowledged without effect, in line with CanRaise and CanQuit being false.
            if (member == QLatin1String("Raise") || member == QLatin1String("Quit")) {
                connection.send(message.createReply());
                return true;
            }
        }
        if (interface == QLatin1String(playerInterface) || interface.isEmpty()) {
            if (const auto command = commandNamed(member)) {
                // Replies before the command is queued, so the caller never waits for the handler.
                // A disabled command gets the same reply.
                connection.send(message.createReply());
                deliver(*command);
                return true;
            }
            // Part of the player interface but not supported: the caller gets an empty reply
            // instead of an error, and nothing happens.
            static const QStringList ignored { "Next", "Previous", "Stop", "Seek", "SetPosition", "OpenUri" };
            if (ignored.contains(member)) {
                connection.send(message.createReply());
                return true;
            }
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method.")));
        return true;
    }

private:
    static std::optional<RemoteCommand> commandNamed(const QString& member)
    {
        if (member == QLatin1String("PlayPause"))
            return RemoteCommand::togglePlayPause;
        if (member == QLatin1String("Play"))
            return RemoteCommand::play;
        if (member == QLatin1String("Pause"))
            return RemoteCommand::pause;
        return std::nullopt;
    }

    // On a later turn of the main loop; a command that is off, or whose
    // handler is gone by then, does nothing.
    void deliver(RemoteCommand command)
    {
        // The flag is read when the message arrives, the handler only when the queued call runs,
        // so a handler replaced in between is the one called.
        if (!enabled_[indexOf(command)])
            return;
        // The queued call may outlive the service and holds a bare `this`. The weak token expires
        // with the service, so it must be checked before a member is touched.
        MainThread::post([this, alive = std::weak_ptr<bool>(alive_), command] {
            if (alive.expired())
                return;
            if (const auto& handler = handlers_[indexOf(command)])
                handler();
        });
    }

    QDBusMessage answerProperties(const QDBusMessage& message) const
    {
        // value() yields an invalid variant for a missing argument, so a malformed call reaches
        // the signature checks below without reading past the list.
        const QList<QVariant> arguments = message.arguments();
        const QString interface = arguments.value(0).toString();
        // Another interface name selects an empty map: GetAll then answers with no properties, and
        // Get with an unknown-property error.
        const QVariantMap properties = interface == QLatin1String(rootInterface) ? rootProperties()
            : interface == QLatin1String(playerInterface)                        ? playerProperties()
                                                                                 : QVariantMap();
        if (message.member() == QLatin1String("GetAll") && message.signature() == QLatin1String("s"))
            return message.createReply(QVariant(properties));
        if (message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
            const QString name = arguments.value(1).toString();
            if (!properties.contains(name))
                return message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property."));
            // The wrapper makes the reply a D-Bus variant, the "v" that Get promises; without it
            // the bare value's own type would be sent.
            return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
        }
        if (message.member() == QLatin1String("Set") && message.signature() == QLatin1String("ssv"))
            return message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("The property is read-only."));
        return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method."));
    }

    static QVariantMap rootProperties()
    {
        return {
            { "CanQuit", false },
            { "CanRaise", false },
            { "HasTrackList", false },
            { "Identity", QStringLiteral("Orvan") },
            { "DesktopEntry", QStringLiteral("net.vantrelske.Orvan") },
            { "SupportedUriSchemes", QStringList() },
            { "SupportedMimeTypes", QStringList() },
        };
    }

    // Builds a fresh map from the current state. It serves both the replies to clients and the
    // comparison in announceChanges(), so the two cannot disagree about a value.
    QVariantMap playerProperties() const
    {
        QVariantMap metadata;
        if (info_) {
            // Typed as an object path because MPRIS requires one; a plain string would go out with
            // the wrong type. The track id must therefore follow D-Bus path syntax.
            metadata.insert("mpris:trackid", QVariant::fromValue(QDBusObjectPath(QString::fromStdString(info_->trackId))));
            metadata.insert("xesam:title", QString::fromStdString(info_->title));
            metadata.insert("mpris:length", microseconds(info_->duration));
        }
        // A rate of 0, as a paused player may report, is shown as 1.0, since MPRIS does not allow
        // 0 and expresses a pause through PlaybackStatus. Without track info it is 1.0 too, while
        // 1.5 passes unchanged.
        const double rate = info_ && std::isfinite(info_->rate) && info_->rate != 0 ? info_->rate : 1.0;
        // The C++ type of each value decides its D-Bus type: double becomes "d" and qlonglong "x",
        // as the introspection text declares. A plain int here would break that match.
        return {
            { "PlaybackStatus", statusName(status_) },
            { "Rate", rate },
            { "Metadata", metadata },
            { "Volume", 1.0 },
            { "Position", info_ ? microseconds(info_->position) : qlonglong(0) },
            { "MinimumRate", minimumRate_ },
            { "MaximumRate", maximumRate_ },
            { "CanGoNext", false },
            { "CanGoPrevious", false },
            { "CanPlay", enabled_[indexOf(RemoteCommand::play)] },
            { "CanPause", enabled_[indexOf(RemoteCommand::pause)] },
            { "CanSeek", false },
            { "CanControl", true },
        };
    }

    // Widgets follow the signal; the position is read when they need it.
    void announceChanges(const QVariantMap& before) const
    {
        if (!serving_)
            return;
        const QVariantMap after = playerProperties();
        QVariantMap changed;
        // Walking only the new map is enough, because playerProperties() puts the same keys into
        // every map it returns.
        for (auto each = after.constBegin(); each != after.constEnd(); ++each) {
            // Going from paused at 10 seconds to playing at 12 sends PlaybackStatus but not
            // Position, and a move in position alone sends nothing. Metadata is one property, so a
            // new title sends the whole map.
            if (each.key() != QLatin1String("Position") && before.value(each.key()) != each.value())
                changed.insert(each.key(), each.value());
        }
        if (changed.isEmpty())
            return;
        auto signal = QDBusMessage::createSignal(
            QLatin1String(objectPath), QLatin1String(propertiesInterface), QStringLiteral("PropertiesChanged"));
        // The last list is for properties that changed without their value being sent. It is empty
        // because each changed value is included.
        signal << QString::fromLatin1(playerInterface) << changed << QStringList();
        bus_.send(signal);
    }

    double minimumRate_;
    double maximumRate_;
    QDBusConnection bus_;
    // Only its lifetime matters; the bool itself is not read.
    std::shared_ptr<bool> alive_;
    // Set once both the object and the name are registered; the destructor and announceChanges()
    // rely on it.
    bool serving_ = false;
    std::array<std::function<void()>, 3> handlers_ {};
    // All false at first, so commands are acknowledged but not delivered until setEnabled() turns
    // them on.
    std::array<bool, 3> enabled_ {};
    std::optional<NowPlayingInfo> info_;
    NowPlayingStatus status_ = NowPlayingStatus::stopped;
};

MPRISRemoteCommandCenter::MPRISRemoteCommandCenter(double minimumRate, double maximumRate, std::string busAddress)
{
    QDBusConnection bus = busAddress.empty() ? QDBusConnection::sessionBus()
                                             : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                 QStringLiteral("orvan-mpris-") + QString::fromStdString(busAddress));
    service_ = std::make_unique<Service>(minimumRate, maximumRate, std::move(bus));
    // The result is not needed: on failure the object stays usable, and isServing() tells the
    // difference.
    service_->serve();
}

// Defined here because deleting the Service through its unique_ptr needs the complete type.
MPRISRemoteCommandCenter::~MPRISRemoteCommandCenter() = default;

void MPRISRemoteCommandCenter::setHandler(RemoteCommand command, std::function<void()> handler)
{
    service_->setHandler(command, std::move(handler));
}

void MPRISRemoteCommandCenter::setEnabled(RemoteCommand command, bool enabled)
{
    service_->setEnabled(command, enabled);
}

void MPRISRemoteCommandCenter::setNowPlaying(const std::optional<NowPlayingInfo>& info, NowPlayingStatus status)
{
    service_->setNowPlaying(info, status);
}

// Settled in the constructor, the one place that calls serve().
bool MPRISRemoteCommandCenter::isServing() const { return service_->isServing(); }

} // namespace orvan
