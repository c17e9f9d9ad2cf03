/*
 * Writes named start-up moments with a time to a descriptor, to standard error or to both, as two
 * environment variables choose. Each variable is read once, so a later change has no effect.
 * traceAfterNextPaint() puts a PaintWatcher on the target; it catches one paint, queues the call
 * to traceStartup() and then deletes itself.
 */
#include "platform/startup_trace.h"

#include <QDateTime>
#include <QEvent>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
bool stderrEnabled()
{
    static const bool on = qEnvironmentVariableIntValue("VELDO_TRACE_STARTUP") == 1;
    return on;
}

// The descriptor named by VELDO_STARTUP_TRACE_FD, or -1.
int traceFd()
{
    static const int fd = [] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("VELDO_STARTUP_TRACE_FD", &ok);
        // Refuses the standard streams 0 to 2, and an unset or non-numeric variable, which leaves
        // `ok` false.
        return ok && n > 2 ? n : -1;
    }();
    return fd;
}

class PaintWatcher : public QObject {
public:
    // The target becomes the parent, so a watcher whose target dies unpainted is deleted with it.
    PaintWatcher(QObject* target, QString event) : QObject(target), m_event(std::move(event))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            // the paint under way ends with the frame handed to the display; a queued
            // call runs once that is done, before work posted at a lower priority
            QMetaObject::invokeMethod(
                this,
                [this] {
                    traceStartup(m_event);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        // The event is only observed: returning true would keep the paint from the target.
        return false;
    }

private:
    QString m_event;
    bool m_seen = false;
};
} // namespace

bool startupTraceEnabled()
{
    return stderrEnabled() || traceFd() >= 0;
}

void traceStartup(const QString& event)
{
    if (const int fd = traceFd(); fd >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const QByteArray line = event.toUtf8() + ' ' + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec)
                                + '\n';
        // Only an interrupted write is repeated; after any other error the line is dropped and
        // start-up goes on.
        while (::write(fd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
        }
    }
    if (stderrEnabled()) {
        std::fprintf(stderr, "startup-trace %s %lld\n", event.toUtf8().constData(),
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
    }
}

void traceAfterNextPaint(QObject* target, const QString& event)
{
    if (startupTraceEnabled() && target)
        new PaintWatcher(target, event);
}
