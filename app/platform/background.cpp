#include "platform/background.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

QThreadPool* backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole process, like the global pool
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        // nothing queued here may outlive the application it writes for
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return pool;
}
