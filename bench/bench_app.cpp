// Whole-app figures against the demo services, on a real display (run under xvfb-run):
//  - resident memory of VELDO+ 30 s after start, all four tabs visited and filled;
//  - start to first painted frame, and to the cached lists painted, when restarting
//    against a stopped catalogue server (lists come from the disk cache).
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_app [runs]

#include "demo_services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/VELDO+");
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

long statusKb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long pssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
}

QString windowId()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^VELDO\\+$")});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

struct Trace {
    qint64 firstFrame = -1;
    qint64 cachedLists = -1;
};

// Starts the app, reads its startup-trace lines until both events arrived (or 20 s).
Trace timedStart(QProcess& app, const QProcessEnvironment& env)
{
    Trace trace;
    app.setProcessEnvironment(env);
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    app.start(program());
    app.waitForStarted();
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && (trace.firstFrame < 0 || trace.cachedLists < 0)) {
        app.waitForReadyRead(100);
        err += app.readAllStandardError();
        for (const QByteArray& line : err.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "startup-trace") {
                const qint64 at = parts[2].toLongLong() - started;
                if (parts[1] == "first-frame")
                    trace.firstFrame = at;
                else if (parts[1] == "cached-lists-painted")
                    trace.cachedLists = at;
            }
        }
    }
    return trace;
}

void stop(QProcess& app)
{
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_app needs a display: run it under xvfb-run\n");
        return 2;
    }
    QTemporaryDir home;
    auto demo = std::make_unique<DemoServices>();
    demo->setMediaDir(home.filePath(QStringLiteral("media")));
    if (!demo->listen(0))
        return 1;
    const QString settings = home.filePath(QStringLiteral("settings.ini"));
    demo->writeSettingsFile(settings);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELDO_SETTINGS"), settings);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("VELDO_TRACE_STARTUP"), QStringLiteral("1"));

    // 1. memory after 30 s with every tab visited
    {
        QProcess app;
        app.setProcessChannelMode(QProcess::SeparateChannels);
        const Trace first = timedStart(app, env);
        std::printf("cold start (no caches): first frame %lld ms\n", static_cast<long long>(first.firstFrame));
        const QString id = windowId();
        wait(3000);
        // visit Movies, Series, Live TV and back to Home (the bar's four quarters, 34 px from the bottom)
        for (int tab : {1, 2, 3, 0}) {
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                     QString::number(900 * (2 * tab + 1) / 8), QStringLiteral("616"), QStringLiteral("click"),
                     QStringLiteral("1")});
            wait(2500);
        }
        QElapsedTimer t;
        t.start();
        wait(qMax<qint64>(0, 30000 - 3000 - 4 * 2500));
        std::printf("memory 30 s after start, all tabs filled: RSS %.1f MB, PSS %.1f MB, peak RSS %.1f MB\n",
                    statusKb(app.processId(), "VmRSS:") / 1024.0, pssKb(app.processId()) / 1024.0,
                    statusKb(app.processId(), "VmHWM:") / 1024.0);
        stop(app);
    }

    // 2. restarts against a stopped catalogue server: content comes from the disk cache
    demo.reset();
    QList<qint64> frames;
    QList<qint64> lists;
    for (int i = 0; i < runs; ++i) {
        QProcess app;
        const Trace t = timedStart(app, env);
        frames << t.firstFrame;
        lists << t.cachedLists;
        stop(app);
    }
    std::printf("restart with cached lists, server stopped (%d runs): first frame median %lld ms, "
                "cached lists painted median %lld ms (min %lld, max %lld)\n",
                runs, static_cast<long long>(median(frames)), static_cast<long long>(median(lists)),
                static_cast<long long>(*std::min_element(lists.begin(), lists.end())),
                static_cast<long long>(*std::max_element(lists.begin(), lists.end())));
    return 0;
}
