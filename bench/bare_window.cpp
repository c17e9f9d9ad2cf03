// The baseline of the start-up benchmark: a bare Qt Widgets window of VELDO+'s size,
// painted in VELDO+'s background colour, that reports its first frame the way VELDO+
// does (VELDO_STARTUP_TRACE_FD, see app/core/platform/startup_trace.h), so both are timed
// alike from outside. Its variants add one platform cost each, so the benchmark can
// tell what the platform charges for it:
//   BARE_WINDOW_TEXT=1   draws a line of text in the default font (font set-up, fontconfig)
//   BARE_WINDOW_TEXT=2   draws lines of text in each of the fonts VELDO+'s Home draws in its
//                        first frame (ten sizes and weights of the default family, three sizes
//                        of the Material icons font, added from its file as VELDO+ adds it):
//                        the platform's price of the text on that frame, without any widget
//   BARE_WINDOW_SHARE_GL=1  sets Qt::AA_ShareOpenGLContexts before the application exists
//   bare_window_webengine / bare_window_mpv: the same program linked against
//   QtWebEngineCore / libmpv (the dynamic loader maps and relocates them at start).

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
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
// the fonts of Home's first frame, with text of the kind and length drawn in each
struct HomeFont {
    int pixelSize;
    QFont::Weight weight;
    bool italic;
    const char* text;
};
constexpr HomeFont kHomeFonts[] = {
    {20, QFont::Bold, false, "VELDO+"},
    {18, QFont::Bold, false, "Trending Now  High Rated  Popular Movies"},
    {14, QFont::DemiBold, false, "The Last Voyage of the Northern Star"},
    {12, QFont::Medium, false, "Home   Movies   Series   Live TV"},
    {12, QFont::Normal, false,
     "A retired cartographer follows an old map across the frozen north, where every line "
     "she drew decades ago leads to someone she left behind."},
    {12, QFont::Bold, false, "WATCH NOW   MORE INFO   See All"},
    {11, QFont::Bold, false, "TRENDING  2026  Action  Drama  8.4"},
    {10, QFont::Bold, false, "HD  NEW  TOP 10"},
    {10, QFont::Normal, false, "Version 1.0.0  Privacy  Terms  Contact"},
    {10, QFont::Normal, true, "This product uses the TMDB API but is not endorsed or certified by TMDB."},
};
// Material icons by code point: home, movie, tv, live_tv, search, info, minimize, close, play_arrow
constexpr int kIconSizes[] = {16, 20, 24};
const char16_t kIcons[] = u"\ue88a\ue02c\ue333\ue639\ue8b6\ue88e\ue931\ue5cd\ue037";

void trace(const char* event)
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("VELDO_STARTUP_TRACE_FD", &ok);
    if (!ok || fd <= 2)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const QByteArray line = QByteArray(event) + ' ' + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec)
                            + '\n';
    while (::write(fd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

class BareWindow : public QWidget {
public:
    BareWindow() : m_text(qEnvironmentVariableIntValue("BARE_WINDOW_TEXT")) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x0F, 0x11, 0x1D));
        p.setPen(Qt::white);
        if (m_text == 1)
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Trending Now"));
        else if (m_text == 2)
            drawHomeText(p);
        if (!m_painted) {
            m_painted = true;
            // the paint under way ends with the frame handed to the display
            QTimer::singleShot(0, [] { trace("first-frame"); });
        }
    }

private:
    void drawHomeText(QPainter& p)
    {
        int y = 24;
        for (const HomeFont& f : kHomeFonts) {
            QFont font = QApplication::font();
            font.setPixelSize(f.pixelSize);
            font.setWeight(f.weight);
            font.setItalic(f.italic);
            p.setFont(font);
            p.drawText(QRect(16, y, width() - 32, 3 * f.pixelSize), Qt::TextWordWrap, QString::fromUtf8(f.text));
            y += 3 * f.pixelSize;
        }
        static const QString family = [] {
            const QStringList families = QFontDatabase::applicationFontFamilies(
                QFontDatabase::addApplicationFont(QStringLiteral(BARE_WINDOW_ICON_FONT)));
            return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
        }();
        for (int size : kIconSizes) {
            QFont font(family);
            font.setPixelSize(size);
            font.setStyleStrategy(QFont::PreferAntialias);
            p.setFont(font);
            p.drawText(QPoint(16, y + size), QString::fromUtf16(kIcons));
            y += size + 8;
        }
    }

    int m_text;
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
