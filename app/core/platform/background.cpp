#include "platform/background.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace {
void drainBackgroundPool()
{
    backgroundPool()->waitForDone();
}
} // namespace

QThreadPool* backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole process, like the global pool
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        // nothing queued here may outlive the application it writes for: the pool is
        // drained when the event loop is about to end and, for an application that ends
        // without it, when the application object goes (a job still running at exit would
        // meet the program's static objects already destroyed)
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        qAddPostRoutine(drainBackgroundPool);
        return p;
    }();
    return pool;
}
