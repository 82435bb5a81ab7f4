/*
 * Keeps the screen saver and idle suspend away by holding one inhibit at each of two D-Bus
 * services. hold() and release() only record a wish in each Inhibit through want(). A wish with
 * nothing held or pending sends a request, and answered() stores what comes back or gives it up
 * again if the wish has changed meanwhile. The two inhibits share no state, apart from the
 * once-a-run flags for reporting failures.
 */
#include "Platform/Desktop/PowerAssertions.hpp"

#include "Platform/Log.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

#include <optional>

namespace orvan {

// The two services, each behind its own inhibit.
enum class PowerService { screenSaver,
    login1 };

namespace {

using Service = PowerService;

QDBusConnection busAt(const std::string& address, Service service)
{
    if (address.empty())
        return service == Service::screenSaver ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    const QString where = QString::fromStdString(address);
    // Qt keeps connections by name, so the address is part of the name to keep different buses
    // apart.
    return QDBusConnection::connectToBus(where, QStringLiteral("orvan-power-") + where);
}

// Said once a run for each service, however often playback starts. A
// desktop without the service, or without the bus, is no fault: that goes
// to the debug log only.
void reportOnce(Service service, const std::string& reason, bool absent)
{
    // Static, hence shared by all instances in the process. The first reason reported for a
    // service silences later ones, even if that first one went only to the debug log.
    static bool screenSaverReported = false;
    static bool login1Reported = false;
    bool& reported = service == Service::screenSaver ? screenSaverReported : login1Reported;
    if (reported)
        return;
    reported = true;
    const std::string line = service == Service::screenSaver
        ? "the screen saver cannot be held off while media plays (" + reason + ")."
        : "idle suspend cannot be held off while media plays (" + reason + ").";
    if (absent)
        Log::debug(line);
    else
        Log::write(line);
}

} // namespace

// One inhibit: wanted or not, and what the service gave for it (a cookie,
// or a descriptor whose closing ends the block). At most one request is on
// its way; its answer decides by what is wanted when it arrives.
class PowerAssertions::Inhibit final : public std::enable_shared_from_this<Inhibit> {
public:
    Inhibit(PowerService service, QDBusConnection bus)
        : service_(service)
        , bus_(std::move(bus))
    {
    }

    void want(bool wanted)
    {
        // Stored before anything else, because answered() reads it to decide whether to keep what
        // arrives.
        wanted_ = wanted;
        if (!wanted) {
            releaseHeld();
            return;
        }
        // With a request on its way only the wish changes. Hold, release and hold again before the
        // answer thus sends one request, and its answer is kept.
        if (pending_ || isHeld())
            return;
        if (!bus_.isConnected()) {
            reportOnce(service_, service_ == Service::screenSaver ? "no session bus" : "no system bus", true);
            return;
        }
        request();
    }

private:
    bool isHeld() const { return cookie_.has_value() || descriptor_ >= 0; }

    // Uses shared_from_this(), so the object must be owned by a shared_ptr, as the PowerAssertions
    // constructor arranges.
    void request()
    {
        QDBusMessage call;
        if (service_ == Service::screenSaver) {
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("Inhibit"));
            call << QString::fromLatin1(applicationName) << QString::fromLatin1(displayReason);
        } else {
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("Inhibit"));
            // The order login1 expects: what to block, who asks, why, and the mode.
            call << QStringLiteral("idle") << QString::fromLatin1(applicationName)
                 << QString::fromLatin1(systemReason) << QStringLiteral("block");
        }
        pending_ = true;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
        // Held strongly: an answer after the owner is gone is still released.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
            [self = shared_from_this()](QDBusPendingCallWatcher* finished) {
                self->answered(*finished);
                finished->deleteLater();
            });
    }

    void answered(const QDBusPendingCall& call)
    {
        // Cleared before the checks below, so that after a refusal a later want(true) can ask
        // again.
        pending_ = false;
        const QDBusMessage reply = call.reply();
        // An answer without arguments counts as a failure too, because constFirst() below needs an
        // element.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            const QString error = reply.errorName();
            // These three errors mean that the service or the bus is not there, so they go to the
            // debug log; another error, such as a refusal, goes to the normal log.
            reportOnce(service_, reply.errorMessage().toStdString(),
                error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                    || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
                    || error == QLatin1String("org.freedesktop.DBus.Error.Disconnected"));
            return;
        }
        if (service_ == Service::screenSaver) {
            cookie_ = reply.arguments().constFirst().toUInt();
        } else {
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            if (!descriptor.isValid()) {
                reportOnce(service_, "no descriptor in the answer", false);
                return;
            }
            // The reply closes its own descriptor when it is destroyed. The duplicate keeps the
            // block alive until releaseHeld() closes it.
            descriptor_ = ::dup(descriptor.fileDescriptor());
        }
        // The hold ended while the request was under way, so the inhibit is given back now.
        if (!wanted_)
            releaseHeld();
    }

    // May be called with nothing held: each part runs only if its field is set and clears it
    // afterwards, so no cookie or descriptor is given back twice.
    void releaseHeld()
    {
        if (cookie_) {
            auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("UnInhibit"));
            call << *cookie_;
            // Nothing waits for the answer.
            bus_.send(call);
            cookie_.reset();
        }
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

    PowerService service_;
    QDBusConnection bus_;
    bool wanted_ = false;
    bool pending_ = false;
    // Being set is what counts as held, whatever the number, so a cookie of 0 is released like
    // another.
    std::optional<std::uint32_t> cookie_;
    // -1 means none, since 0 is a valid descriptor.
    int descriptor_ = -1;
};

PowerAssertions::PowerAssertions(std::string sessionBusAddress, std::string systemBusAddress)
    : display_(std::make_shared<Inhibit>(Service::screenSaver, busAt(sessionBusAddress, Service::screenSaver)))
    , system_(std::make_shared<Inhibit>(Service::login1, busAt(systemBusAddress, Service::login1)))
{
}

// A request still pending keeps its Inhibit alive through the watcher's lambda, and the wish set
// to false here makes the late answer be released.
PowerAssertions::~PowerAssertions() { release(); }

void PowerAssertions::hold()
{
    // held_ records the wish, not the services' answers: it stays true when both refuse, and a new
    // attempt then needs release() before hold().
    if (held_)
        return;
    held_ = true;
    system_->want(true);
    display_->want(true);
}

void PowerAssertions::release()
{
    held_ = false;
    system_->want(false);
    display_->want(false);
}

} // namespace orvan
