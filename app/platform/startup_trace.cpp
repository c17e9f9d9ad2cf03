/*
 * Writes time-stamped start-up events to standard error when tracing is on. traceAfterNextPaint
 * hangs a one-time event filter on a widget, which calls traceStartup when a paint event arrives.
 */
#include "platform/startup_trace.h"

#include <QDateTime>
#include <QEvent>
#include <QPointer>

#include <cstdio>

namespace {
bool enabled()
{
    static const bool on = qEnvironmentVariableIntValue("VELDO_TRACE_STARTUP") == 1;
    return on;
}

class PaintWatcher : public QObject {
public:
    // Being a child of the target, the watcher goes with it if no paint ever comes.
    PaintWatcher(QObject* target, QString event) : QObject(target), m_event(std::move(event))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            traceStartup(m_event);
            deleteLater();
        }
        // The event is passed on, so the target still paints.
        return false;
    }

private:
    QString m_event;
};
} // namespace

void traceStartup(const QString& event)
{
    if (!enabled())
        return;
    std::fprintf(stderr, "startup-trace %s %lld\n", event.toUtf8().constData(),
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}

void traceAfterNextPaint(QObject* target, const QString& event)
{
    if (enabled() && target)
        new PaintWatcher(target, event);
}
