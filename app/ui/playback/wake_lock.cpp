#include "playback/wake_lock.h"

#include "platform/log.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#elif __has_include(<QDBusConnection>)
#define VELDO_WAKE_LOCK_DBUS 1
#include <QDBusConnection>
#include <QFileInfo>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#ifdef VELDO_WAKE_LOCK_DBUS
namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int kCallTimeoutMs = 2000;

// A session bus that is there: named by the environment, or the standard socket of the
// user's runtime folder. Anything else would have the bus library start a bus of its own
// (autolaunch), which a program full of threads must never do.
bool sessionBusExists()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return !address.startsWith("disabled:") && !address.startsWith("autolaunch:");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")).exists();
}
} // namespace
#endif

struct WakeLock::Platform {
#ifdef VELDO_WAKE_LOCK_DBUS
    // Shared with the answer in flight, which may arrive after the lock has gone.
    struct State {
        bool wanted = false;
        bool held = false;
        quint32 cookie = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    bool held() const
    {
        return state->held;
    }

    static void release(quint32 cookie)
    {
        if (!sessionBusExists())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return; // the inhibition ended with the connection
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        bus.asyncCall(call, kCallTimeoutMs);
    }

    void take(const QString& reason)
    {
        state->wanted = true;
        if (!sessionBusExists())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("VELDO+")
                                                                          : QCoreApplication::applicationName();
        call << app << reason;
        // asked without waiting: a slow or missing screen saver never holds up the UI
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [s = state](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<quint32> reply = *w;
            if (reply.isError()) {
                // no screen saver service on this desktop: nothing to keep awake
                if (reply.error().type() != QDBusError::ServiceUnknown)
                    logLine(QStringLiteral("Screen saver inhibition failed: ") + reply.error().message());
                return;
            }
            if (!s->wanted || s->held) {
                release(reply.value()); // given back while the answer was on its way
                return;
            }
            s->cookie = reply.value();
            s->held = true;
        });
    }

    void give()
    {
        state->wanted = false;
        if (!state->held)
            return;
        state->held = false;
        release(state->cookie);
    }
#elif defined(Q_OS_WIN)
    bool isHeld = false;
    bool held() const
    {
        return isHeld;
    }
    void take(const QString&)
    {
        isHeld = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0;
    }
    void give()
    {
        if (isHeld)
            SetThreadExecutionState(ES_CONTINUOUS);
        isHeld = false;
    }
#else
    bool held() const
    {
        return false;
    }
    void take(const QString&) {}
    void give() {}
#endif
};

WakeLock::WakeLock(QString reason) : m_platform(std::make_unique<Platform>()), m_reason(std::move(reason)) {}

WakeLock::~WakeLock()
{
    setActive(false);
}

void WakeLock::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_platform->take(m_reason);
    else
        m_platform->give();
}

bool WakeLock::isHeld() const
{
    return m_platform->held();
}
