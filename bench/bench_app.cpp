// Idle memory of the whole app against the demo services, on a real display (run under
// xvfb-run): resident and proportional set size of VELDO+ 30 s after its start, with all
// four tabs visited and filled. (Start-up times: bench_start.)
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/bench_app

#include "bench_util.h"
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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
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

    // memory 30 s after start with every tab visited (each tab loads at start; a visit
    // paints it, with its posters)
    bench::TracedChild app;
    if (!app.start(program(), env.toStringList(), home.filePath(QStringLiteral("app.log"))))
        return 1;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QString id;
    while (sinceStart.elapsed() < 20000 && id.isEmpty()) {
        wait(250);
        id = windowId();
    }
    if (id.isEmpty()) {
        std::fprintf(stderr, "the VELDO+ window never showed\n");
        return 1;
    }
    wait(3000);
    // Home, Movies, Series and Live TV: the navigation bar's four quarters, 34 px from the bottom
    for (int tab : {1, 2, 3, 0}) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(900 * (2 * tab + 1) / 8),
                 QStringLiteral("616"), QStringLiteral("click"), QStringLiteral("1")});
        wait(2500);
    }
    wait(int(qMax<qint64>(0, 30000 - sinceStart.elapsed())));
    const double rss = bench::procKb(app.pid(), "status", "VmRSS:") / 1024.0;
    const double pss = bench::procKb(app.pid(), "smaps_rollup", "Pss:") / 1024.0;
    const double peak = bench::procKb(app.pid(), "status", "VmHWM:") / 1024.0;
    std::printf("memory 30 s after start, all tabs visited and filled: RSS %.1f MB, PSS %.1f MB, peak RSS %.1f MB\n",
                rss, pss, peak);
    app.stop();
    bench::figure("app.idle_rss_30s", rss, "MB", "< 200");
    bench::figure("app.idle_pss_30s", pss, "MB");
    bench::figure("app.peak_rss_30s", peak, "MB");
    return rss > 0 ? 0 : 1;
}
