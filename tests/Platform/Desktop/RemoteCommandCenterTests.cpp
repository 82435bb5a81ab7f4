// MPRIS as a desktop widget sees it, on a private bus: what is shown, the
// commands answered at once and run on a later turn, and the name gone
// with the player.
#include "Platform/Desktop/RemoteCommandCenter.hpp"

#include "MainLoop.hpp"
#include "PrivateBus.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::runMainUntil;

// The center under test lives in this same process, so a blocking call could keep it from ever
// answering. Requests are therefore sent asynchronously and the main loop is run until the reply
// is in.
class Widget {
public:
    // Qt keeps connections by name for the whole process: a second Widget would get this same
    // connection back, whatever address it was given.
    explicit Widget(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("widget")))
    {
    }
    QDBusConnection& bus() { return bus_; }

    QDBusMessage call(const QString& interface, const QString& member, const QList<QVariant>& arguments = {})
    {
        auto message = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.orvan"),
            QStringLiteral("/org/mpris/MediaPlayer2"), interface, member);
        message.setArguments(arguments);
        // The call and the loop have the same limit, 5000 ms and 5 s. If the loop gives up first,
        // reply() is a message of type InvalidMessage, which passes for neither an answer nor an
        // error.
        auto pending = bus_.asyncCall(message, 5000);
        runMainUntil([&] { return pending.isFinished(); }, 5);
        return pending.reply();
    }
    // Get wraps its result in a variant, which is taken off here. An error or a timeout gives an
    // invalid QVariant, which reads as an empty string, false or 0.
    QVariant property(const QString& name, const QString& interface = QStringLiteral("org.mpris.MediaPlayer2.Player"))
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { interface, name });
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }
    QVariantMap metadata()
    {
        QVariantMap map;
        // A map inside a variant arrives still marshalled, as a QDBusArgument, and has to be
        // streamed out.
        qvariant_cast<QDBusArgument>(property(QStringLiteral("Metadata"))) >> map;
        return map;
    }

private:
    QDBusConnection bus_;
};

TEST(MPRISRemoteCommandCenter, ShowsWhatIsPlayingAndRunsCommandsAfterAnsweringThem)
{
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    Widget widget(bus.address());
    auto center = std::make_unique<MPRISRemoteCommandCenter>(-100, 100, bus.address().toStdString());
    ASSERT_TRUE(center->isServing());
    int toggles = 0;
    int plays = 0;
    // Pause is enabled below but gets no handler, to cover a command that is offered with nothing
    // behind it.
    center->setHandler(RemoteCommand::togglePlayPause, [&] { ++toggles; });
    center->setHandler(RemoteCommand::play, [&] { ++plays; });

    // Nothing loaded.
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    EXPECT_EQ(widget.property("Identity", root).toString(), "Orvan");
    EXPECT_EQ(widget.property("DesktopEntry", root).toString(), "net.vantrelske.Orvan");
    EXPECT_EQ(widget.property("PlaybackStatus").toString(), "Stopped");
    EXPECT_TRUE(widget.metadata().isEmpty());
    EXPECT_FALSE(widget.property("CanPlay").toBool());
    EXPECT_EQ(widget.property("Rate").toDouble(), 1.0);
    // A command that is not offered is answered and dropped.
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "PlayPause").type(), QDBusMessage::ReplyMessage);

    for (const RemoteCommand command : { RemoteCommand::togglePlayPause, RemoteCommand::play, RemoteCommand::pause })
        center->setEnabled(command, true);
    // The fields come back below as track id, title, length, position and rate, in that order.
    center->setNowPlaying(NowPlayingInfo { "/net/vantrelske/Orvan/track/3", "a.b", 10, 2.5, -2 },
        NowPlayingStatus::playing);
    EXPECT_EQ(widget.property("PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(widget.property("CanPlay").toBool());
    EXPECT_TRUE(widget.property("CanPause").toBool());
    EXPECT_EQ(widget.property("Rate").toDouble(), -2.0);
    // MPRIS counts in microseconds: 2.5 s becomes 2500000, and the length of 10 s becomes
    // 10000000. Several round trips have passed since setNowPlaying, so the exact value also shows
    // that the position is not moved on by a clock in between.
    EXPECT_EQ(widget.property("Position").toLongLong(), 2500000);
    const QVariantMap metadata = widget.metadata();
    EXPECT_EQ(metadata.value("xesam:title").toString(), "a.b");
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 10000000);
    // The track id travels as a D-Bus object path, not as a string, hence the cast and an id in
    // the form of a path.
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(metadata.value("mpris:trackid")).path(), "/net/vantrelske/Orvan/track/3");

    // Answered before the handler runs; the handler without one does nothing.
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "Pause").type(), QDBusMessage::ReplyMessage);
    // The replies prove nothing about the handlers, which run on a later turn, so the loop has to
    // go on. The PlayPause sent before anything was enabled must stay dropped, or toggles would
    // reach 2.
    EXPECT_TRUE(runMainUntil([&] { return toggles == 1 && plays == 1; }, 5));
    // The rest of the interface is answered and does nothing.
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "Seek", { qlonglong(5) }).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "Next").type(), QDBusMessage::ReplyMessage);
    // Shuffle is a property in MPRIS, not a method, so calling it is an error, unlike Seek and
    // Next.
    EXPECT_EQ(widget.call("org.mpris.MediaPlayer2.Player", "Shuffle").type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(widget.property("PlaybackStatus").toString(), "Playing");

    center->setNowPlaying(std::nullopt, NowPlayingStatus::stopped);
    EXPECT_EQ(widget.property("PlaybackStatus").toString(), "Stopped");
    EXPECT_TRUE(widget.metadata().isEmpty());

    // No loop runs between these two lines: the name must be given up by the time the destructor
    // returns. The question goes to the bus itself, so it can be answered with the center gone.
    center.reset();
    EXPECT_FALSE(widget.bus().interface()->isServiceRegistered("org.mpris.MediaPlayer2.orvan").value());
}

} // namespace
} // namespace orvan
