#include "window/screen_saver.h"

#include <cstdlib>
#include <filesystem>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// The session bus, only where one is named or runs at its usual place: the bus library would
// otherwise try to start one (autolaunch) on a desktop that has none.
std::optional<QDBusConnection> SessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const bool named = address && *address;
    if (!named && !(runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", ec)))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

}  // namespace

CScreenSaver::CScreenSaver(QObject* parent) : QObject(parent) {}

CScreenSaver::~CScreenSaver()
{
    if (cookie_) Uninhibit(*cookie_);
}

void CScreenSaver::Inhibit()
{
    if (wanted_) return;
    wanted_ = true;
    if (pending_ || cookie_) return;
    const std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("vellicor") << QStringLiteral("A call is in progress");
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        pending_ = false;
        const QDBusPendingReply<uint32_t> reply = *w;
        if (reply.isError()) return;
        // The call ended before the desktop answered: the screen saver may come back at once.
        if (!wanted_)
            Uninhibit(reply.value());
        else
            cookie_ = reply.value();
    });
}

void CScreenSaver::Allow()
{
    wanted_ = false;
    if (!cookie_) return;
    Uninhibit(*cookie_);
    cookie_.reset();
}

void CScreenSaver::Uninhibit(uint32_t cookie)
{
    const std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    bus->call(call, QDBus::NoBlock);
}
