// One player per session bus, each test on a bus of its own (a test runs in
// a process of its own, whose session bus is the one the test names).
#include "Platform/Desktop/SingleInstance.hpp"

#include "MainLoop.hpp"
#include "PrivateBus.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::runMainUntil;

TEST(SingleInstance, WithoutABusEachInstanceRunsAlone)
{
    // This has to come before the first use of the session bus, since Qt opens that connection
    // once per process and keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    SingleInstance instance({});
    // The outcome is alone rather than unanswered, because there was no owner to ask.
    EXPECT_EQ(instance.claim({ "/tmp/a.mp4" }), SingleInstance::Outcome::alone);
}

TEST(SingleInstance, TheFirstServesOpenForLocalFilesOnlyAndActivate)
{
    // SingleInstance is given no address, so it can find this bus only as the session bus of the
    // process.
    test::PrivateBus bus { true };
    ASSERT_FALSE(bus.address().isEmpty());
    std::vector<std::vector<std::filesystem::path>> opened;
    int activated = 0;
    SingleInstance instance({ [&](const std::vector<std::filesystem::path>& files) { opened.push_back(files); },
        [&] { ++activated; } });
    // The claim comes before the calls below, which are addressed to the name that the primary
    // owns.
    ASSERT_EQ(instance.claim({}), SingleInstance::Outcome::primary);

    QDBusConnection caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.isConnected());
    // Gives just the type of the reply, InvalidMessage if none came. The instance answers from
    // this same process, so the loop must run while the call is pending.
    const auto call = [&](const QString& member, const QList<QVariant>& arguments) {
        auto message = QDBusMessage::createMethodCall(QStringLiteral("net.vantrelske.Orvan"),
            QStringLiteral("/net/vantrelske/Orvan"), QStringLiteral("org.freedesktop.Application"), member);
        message.setArguments(arguments);
        auto pending = caller.asyncCall(message, 5000);
        runMainUntil([&] { return pending.isFinished(); }, 5);
        return pending.isFinished() ? pending.reply().type() : QDBusMessage::InvalidMessage;
    };

    // Paths are the bytes their URIs encode, UTF-8 or not.
    const QStringList uris { "file:///media/a%20b.mp4", "https://example.com/c.mp4", "file://elsewhere/d.mp4",
        "e.mp4", "file:///media/f.mkv", "file:///media/caf%E9.mp4", "file:///media/caf%C3%A9.mp4",
        QString::fromUtf8("file:///media/caf\u00E9.mkv") };
    EXPECT_EQ(call("Open", { uris, QVariantMap() }), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(runMainUntil([&] { return !opened.empty(); }, 5));
    // Five of the eight remain, in order and in a single request. The https address, the file on
    // another host and the bare e.mp4 drop out. %E9 stays the single byte E9 although that is not
    // valid UTF-8, while %C3%A9 and a literal é both give the bytes C3 A9.
    EXPECT_EQ(opened.back(),
        (std::vector<std::filesystem::path> {
            "/media/a b.mp4", "/media/f.mkv", "/media/caf\xE9.mp4", "/media/caf\xC3\xA9.mp4", "/media/caf\xC3\xA9.mkv" }));

    // Nothing to open: the call is answered and nothing happens.
    const auto requests = opened.size();
    EXPECT_EQ(call("Open", { QStringList { "https://example.com/c.mp4" }, QVariantMap() }), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("Activate", { QVariantMap() }), QDBusMessage::ReplyMessage);
    EXPECT_EQ(opened.size(), requests);
    // There is no wait here: the handler must have run by the time the reply to Activate is in.
    EXPECT_EQ(activated, 1);
    // Malformed calls and actions are refused.
    EXPECT_EQ(call("Open", { QStringLiteral("file:///a.mp4") }), QDBusMessage::ErrorMessage);
    // The arguments have the types the interface asks for, so it is the action that is refused,
    // not its form.
    EXPECT_EQ(call("ActivateAction", { QStringLiteral("quit"), QVariantList(), QVariantMap() }),
        QDBusMessage::ErrorMessage);
    EXPECT_EQ(opened.size(), requests);
}

// An owner that takes calls and never answers them.
class Silent final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells Qt that the message is dealt with. With false, Qt would send an error
    // reply itself and the caller would have its answer at once.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

TEST(SingleInstance, AnOwnerThatDoesNotAnswerInTimeLeavesTheNewOneToOpenHere)
{
    test::PrivateBus bus { true };
    QDBusConnection owner = QDBusConnection::connectToBus(bus.address(), QStringLiteral("owner"));
    Silent silent;
    // The object is in place before the name is taken, so a call to the name cannot meet an
    // unknown path.
    ASSERT_TRUE(owner.registerVirtualObject(QStringLiteral("/net/vantrelske/Orvan"), &silent));
    ASSERT_TRUE(owner.registerService(QStringLiteral("net.vantrelske.Orvan")));
    SingleInstance instance({});
    QElapsedTimer waited;
    waited.start();
    // The limit is 0.5 s. The lower bound leaves 100 ms for coarse timers, and the upper one
    // allows for a slow machine yet stays far below the usual D-Bus timeout of 25 s, so it shows
    // that the given limit was used.
    EXPECT_EQ(instance.claim({ "clip.mp4" }, 0.5), SingleInstance::Outcome::unanswered);
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_LT(waited.elapsed(), 3000);
}

} // namespace
} // namespace orvan
