/*
 * Serves Inhibit requests over a real bus connection and keeps track of what each caller still
 * holds. The shared base counts a request, notes its arguments, and then answers it or queues it;
 * the derived class decides which messages qualify and what a grant is. A grant exists only once
 * answered, so while answers are held back requests rises and held() does not. One fake tracks
 * grants as cookies, the other as pipes.
 */
#pragma once

// Stand-ins for the desktop's screen saver (session bus) and login1 (system
// bus), each on a connection of its own to the bus it is given: they count
// the inhibits asked for and those still held, and can hold their answers
// back to show what a late answer does.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QStringList>

#include <poll.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace orvan::test {

class FakeInhibitService : public QDBusVirtualObject {
public:
    // Answers wait for answerHeldBack() while set.
    bool holdsAnswersBack = false;
    // Counted on arrival, before any answer, and not lowered by a release.
    int requests = 0;
    QStringList lastArguments;

    // Qt shares connections by name, so the name joins service and address to keep two fakes on
    // one bus apart.
    FakeInhibitService(const QString& address, const QString& service, const QString& path)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("fake-") + service + address))
    {
        // The object is registered before the service name, so a caller that sees the name already
        // finds the object behind it. If either step fails, isRegistered() is false.
        registered_ = bus_.registerVirtualObject(path, this) && bus_.registerService(service);
    }
    ~FakeInhibitService() override
    {
        for (int descriptor : readEnds_)
            ::close(descriptor);
    }
    bool isRegistered() const { return registered_; }

    void answerHeldBack()
    {
        // The queue is emptied before the first answer goes out, so no message is answered twice.
        // The flag stays as it is: while holdsAnswersBack is set, later requests still wait.
        for (const QDBusMessage& message : std::exchange(heldBack_, {}))
            answer(message);
    }

    QString introspect(const QString&) const override { return {}; }

protected:
    virtual void answer(const QDBusMessage& message) = 0;
    virtual bool isInhibit(const QDBusMessage& message) const = 0;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // Anything but an Inhibit goes to handleOther and leaves requests and lastArguments alone;
        // a false result tells Qt the message was not handled.
        if (!isInhibit(message))
            return handleOther(message);
        ++requests;
        lastArguments.clear();
        for (const QVariant& argument : message.arguments())
            lastArguments << argument.toString();
        if (holdsAnswersBack)
            heldBack_.push_back(message);
        else
            answer(message);
        return true;
    }
    virtual bool handleOther(const QDBusMessage&) { return false; }

    QDBusConnection bus_;
    std::vector<int> readEnds_;

private:
    bool registered_ = false;
    std::vector<QDBusMessage> heldBack_;
};

// org.freedesktop.ScreenSaver: a cookie for each Inhibit, gone on UnInhibit.
class FakeScreenSaver final : public FakeInhibitService {
public:
    explicit FakeScreenSaver(const QString& address)
        : FakeInhibitService(address, QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"))
    {
    }
    std::size_t held() const { return cookies_.size(); }
    int releases = 0;

protected:
    bool isInhibit(const QDBusMessage& message) const override
    {
        // The signature is checked too, so an Inhibit with other argument types is neither counted
        // nor answered as a grant.
        return message.member() == QLatin1String("Inhibit") && message.signature() == QLatin1String("ss");
    }
    void answer(const QDBusMessage& message) override
    {
        // Cookies start at 1 and are not reused after a release, so two grants stay
        // distinguishable.
        const uint cookie = next_++;
        cookies_.insert(cookie);
        bus_.send(message.createReply(QVariant::fromValue(cookie)));
    }
    bool handleOther(const QDBusMessage& message) override
    {
        if (message.member() != QLatin1String("UnInhibit") || message.signature() != QLatin1String("u"))
            return false;
        ++releases;
        // Erasing an unknown cookie does nothing, yet releases still rises; a repeated UnInhibit
        // therefore shows as two releases for one grant.
        cookies_.erase(message.arguments().value(0).toUInt());
        bus_.send(message.createReply());
        return true;
    }

private:
    uint next_ = 1;
    std::set<uint> cookies_;
};

// org.freedesktop.login1.Manager: a descriptor for each Inhibit, whose
// block lasts until every copy of it is closed.
class FakeLogin1 final : public FakeInhibitService {
public:
    explicit FakeLogin1(const QString& address)
        : FakeInhibitService(address, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"))
    {
    }
    std::size_t held() const
    {
        std::size_t open = 0;
        for (int descriptor : readEnds_) {
            pollfd state { descriptor, POLLIN, 0 };
            // Nothing is written to the pipe, so a poll that finds no event means some copy of the
            // write end is still open. When the last copy closes, poll reports the hang-up and
            // returns 1, and the grant no longer counts. The zero timeout keeps this from
            // blocking.
            if (::poll(&state, 1, 0) == 0)
                ++open;
        }
        return open;
    }

protected:
    bool isInhibit(const QDBusMessage& message) const override
    {
        return message.member() == QLatin1String("Inhibit") && message.signature() == QLatin1String("ssss");
    }
    void answer(const QDBusMessage& message) override
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            bus_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
            return;
        }
        // The read end stays here until the destructor, even after the caller lets go, because
        // held() needs it to notice the closing.
        readEnds_.push_back(ends[0]);
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the write end made
        // here must be closed as well; left open, it would keep the grant counted as held forever.
        bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
    }
};

} // namespace orvan::test
