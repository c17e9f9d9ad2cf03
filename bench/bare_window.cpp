// The baseline of the start-up benchmark: a bare Qt Widgets window of VELDO+'s size,
// painted in VELDO+'s background colour, that reports its first frame the way VELDO+
// does (VELDO_STARTUP_TRACE_FD, see app/platform/startup_trace.h), so both are timed
// alike from outside. Its variants add one platform cost each, so the benchmark can
// tell what the platform charges for it:
//   BARE_WINDOW_TEXT=1   draws a line of text in the default font (font set-up, fontconfig)
//   BARE_WINDOW_SHARE_GL=1  sets Qt::AA_ShareOpenGLContexts before the application exists
//   bare_window_webengine / bare_window_mpv: the same program linked against
//   QtWebEngineCore / libmpv (the dynamic loader maps and relocates them at start).

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <ctime>
#include <unistd.h>

#if defined(BARE_WINDOW_WEBENGINE)
#include <QWebEngineProfile>
#elif defined(BARE_WINDOW_MPV)
#include <mpv/client.h>
#endif

namespace {
void trace(const char* event)
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("VELDO_STARTUP_TRACE_FD", &ok);
    if (!ok || fd <= 2)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const QByteArray line = QByteArray(event) + ' ' + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n';
    while (::write(fd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

class BareWindow : public QWidget {
public:
    BareWindow() : m_text(qEnvironmentVariableIntValue("BARE_WINDOW_TEXT") == 1) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x0F, 0x11, 0x1D));
        if (m_text) {
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Trending Now"));
        }
        if (!m_painted) {
            m_painted = true;
            // the paint under way ends with the frame handed to the display
            QTimer::singleShot(0, [] { trace("first-frame"); });
        }
    }

private:
    bool m_text;
    bool m_painted = false;
};
} // namespace

int main(int argc, char** argv)
{
#if defined(BARE_WINDOW_WEBENGINE)
    // keeps the library among the program's needs without starting the web engine
    volatile auto keep = &QWebEngineProfile::defaultProfile;
    (void)keep;
#elif defined(BARE_WINDOW_MPV)
    volatile auto keep = &mpv_client_api_version;
    (void)keep;
#endif
    if (qEnvironmentVariableIntValue("BARE_WINDOW_SHARE_GL") == 1)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    trace("application-created");
    BareWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(900, 650);
    window.show();
    return app.exec();
}
