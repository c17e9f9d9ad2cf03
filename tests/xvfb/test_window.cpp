// The main window on a real X server: size, title, frame, minimum size, the title bar's
// buttons (which win over the resize border), double click and drag (also of the
// maximised window); and the VELDO+ program as a whole (closing it ends it
// with exit code 0; a forced start-up failure shows the error screen).

#include "main.h"
#include "platform/settings.h"
#include "widgets/window_helper.h"
#include "screens/main_screen.h"
#include "widgets/about_dialog.h"
#include "widgets/title_bar.h"
#include "support/x_input.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
using xinput::xdotool;

// The visible window titled "VELDO+", waited for up to 20 seconds.
QString waitForWindow()
{
    for (int i = 0; i < 200; ++i) {
        const QString id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^VELDO\\+$")})
                               .section(QLatin1Char('\n'), 0, 0);
        if (!id.isEmpty())
            return id;
        QTest::qWait(100);
    }
    return {};
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_settings;
    FramelessWindow* m_window = nullptr;

    MainScreen* mainScreen() const { return m_window->findChild<MainScreen*>(); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        m_settings = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile f(m_settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[catalogue]\napi_base=http://127.0.0.1:1\nimage_base=http://"
                "127.0.0.1:1\nprobe_host=unresolvable.invalid\n");
        f.close();
        qputenv("VELDO_SETTINGS", m_settings.toUtf8());
        Settings::reload();

        m_window = new FramelessWindow;
        m_window->setGeometry(10, 10, 1280, 720);
        WindowHelper::setMainWindow(m_window);
        auto task = appMain({});
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase() { delete m_window; }

    void windowIsSizedTitledCentredAndFrameless()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("VELDO+"));
        QCOMPARE(m_window->size(), QSize(900, 650));
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        const QRect screen = m_window->screen()->availableGeometry();
        QVERIFY(qAbs(m_window->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(m_window->geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(mainScreen()->titleBar()->height(), 48);
    }

    // The window icon is made from raw pixels in every size window managers ask for; its
    // pixels are those of the drawn icon (channel order and alpha as in the PNG of that size).
    void windowIconHasItsSizesAndTheDrawnPixels()
    {
        const QIcon icon = WindowHelper::applicationIcon();
        QList<QSize> sizes;
        for (int size : {16, 24, 32, 48, 64, 128})
            sizes << QSize(size, size);
        QCOMPARE(icon.availableSizes(), sizes);
        const QImage drawn =
            QImage(QStringLiteral(":/assets/icon/app_icon_128.png")).convertToFormat(QImage::Format_ARGB32);
        const QImage made = icon.pixmap(QSize(128, 128)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(made.size(), drawn.size());
        // alike but for the rounding of premultiplied alpha at the anti-aliased edge
        int worst = 0;
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                const QRgb a = made.pixel(x, y), b = drawn.pixel(x, y);
                if (qAlpha(b) < 16) // nearly clear: the colour of such pixels hardly survives
                    continue;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
        QVERIFY(qAlpha(made.pixel(0, 0)) == 0 && qAlpha(made.pixel(64, 64)) == 255); // round, opaque inside
    }

    void cannotBeMadeSmallerThanTheMinimum()
    {
        m_window->resize(500, 300);
        QTRY_COMPARE(m_window->size(), QSize(900, 650));
        // the bottom right corner drags the size: outwards it grows, inwards it stops at
        // the minimum
        const auto dragCorner = [this](QPoint by) {
            const QPoint corner(m_window->width() - 2, m_window->height() - 2);
            QTest::mousePress(m_window, Qt::LeftButton, {}, corner);
            QTest::mouseMove(m_window, corner + by);
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, corner + by);
        };
        dragCorner(QPoint(40, 30));
        QTRY_COMPARE(m_window->size(), QSize(940, 680));
        dragCorner(QPoint(-300, -200));
        QTRY_COMPARE(m_window->size(), QSize(900, 650));
        m_window->resize(900, 650);
        WindowHelper::center();
    }

    void doubleClickOnTheLogoToggles()
    {
        TitleBar* bar = mainScreen()->titleBar();
        const QRect normal = m_window->geometry();
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->logoRect().center());
        QTRY_COMPARE(m_window->geometry(), m_window->screen()->availableGeometry());
        QVERIFY(WindowHelper::isMaximized());
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->logoRect().center());
        QTRY_COMPARE(m_window->geometry(), normal);
        QVERIFY(!WindowHelper::isMaximized());
        // the maximise button does the same
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(WindowHelper::isMaximized());
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_COMPARE(m_window->geometry(), normal);
    }

    void draggingTheTitleBarMovesTheWindow()
    {
        TitleBar* bar = mainScreen()->titleBar();
        const QPoint start = m_window->pos();
        const QPoint grip = bar->logoRect().center() + QPoint(200, 0);
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, grip + QPoint(40, 30));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(40, 30));
        QTRY_COMPARE(m_window->pos(), start + QPoint(40, 30));
        WindowHelper::center();
    }

    // The window buttons reach the window's top edge (and the close button its right
    // edge): a press there is the button's, never a resize. Letting go off the button
    // clicks nothing.
    void windowButtonsWinOverTheBorder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("minimise, top edge") << "minimizeButton" << QPoint(23, 2);
        QTest::newRow("maximise, top edge") << "maximizeButton" << QPoint(23, 1);
        QTest::newRow("close, top edge") << "closeButton" << QPoint(20, 2);
        QTest::newRow("close, right edge") << "closeButton" << QPoint(43, 24);
        QTest::newRow("close, top right corner") << "closeButton" << QPoint(44, 1);
    }
    void windowButtonsWinOverTheBorder()
    {
        QFETCH(QString, button);
        QFETCH(QPoint, at);
        TitleBarButton* b = mainScreen()->titleBar()->findChild<TitleBarButton*>(button);
        QVERIFY(b);
        const QRect before = m_window->geometry();
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::mousePress(b, Qt::LeftButton, {}, at);
        QVERIFY(b->isDown());
        QCOMPARE(b->currentBackground(),
                 b == mainScreen()->titleBar()->closeButton() ? QColor(0xFFB9090B) : QColor(0xFF2D3247));
        const QPoint away = at + QPoint(-120, 30);
        QTest::mouseMove(b, away);
        QTest::mouseRelease(b, Qt::LeftButton, {}, away);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(m_window->geometry(), before);
        QVERIFY(!WindowHelper::isMaximized());
    }

    // A maximised window dragged by its title bar comes back to its restored size under
    // the pointer, which keeps holding the bar at the same share of its width, and moves
    // on with it; a press without a move leaves it maximised.
    void draggingTheMaximisedWindowRestoresIt()
    {
        TitleBar* bar = mainScreen()->titleBar();
        const QRect normal = m_window->geometry();
        WindowHelper::toggleMaximize();
        const QRect maximized = m_window->screen()->availableGeometry();
        QTRY_COMPARE(m_window->geometry(), maximized);

        const QPoint grip(bar->width() * 3 / 4, 20);
        const QPoint from = bar->mapToGlobal(grip);
        const qreal share = qreal(from.x() - maximized.left()) / maximized.width();
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QVERIFY(WindowHelper::isMaximized()); // a press alone moves nothing
        QPoint to = from;
        for (int step = 1; step <= 6; ++step) {
            to = from + QPoint(-15 * step, 10 * step);
            QTest::mouseMove(bar, bar->mapFromGlobal(to));
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(to));
        QVERIFY(!WindowHelper::isMaximized());
        QTRY_COMPARE(m_window->size(), normal.size());
        QTRY_VERIFY(m_window->geometry().contains(to));
        QCOMPARE(to.y() - m_window->y(), grip.y());
        QVERIFY(qAbs(qreal(to.x() - m_window->x()) / m_window->width() - share) < 0.01);
        QCOMPARE(bar->maximizeButton()->accessibleName(), QStringLiteral("Maximize"));

        // maximised again, a click on the title bar leaves it so
        WindowHelper::toggleMaximize();
        QTRY_COMPARE(m_window->geometry(), maximized);
        QTest::mouseClick(bar, Qt::LeftButton, {}, grip);
        QVERIFY(WindowHelper::isMaximized());
        QCOMPARE(m_window->geometry(), maximized);
        WindowHelper::toggleMaximize();
        m_window->resize(900, 650);
        WindowHelper::center();
        QTRY_COMPARE(m_window->size(), QSize(900, 650));
    }

    void aboutOpensTheDialogWithoutDragging()
    {
        TitleBar* bar = mainScreen()->titleBar();
        const QPoint before = m_window->pos();
        QTest::mousePress(bar->aboutButton(), Qt::LeftButton);
        QTest::mouseMove(bar->aboutButton(), QPoint(30, 20));
        QTest::mouseRelease(bar->aboutButton(), Qt::LeftButton);
        // the dialog is open once the click has been handled: nothing waits for it to close
        auto* dialog = m_window->findChild<AboutDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("About VELDO+"));
        QCOMPARE(m_window->pos(), before);
        QCOMPARE(bar->aboutButton()->toolTip(), QStringLiteral("About"));
        QPointer<AboutDialog> closing(dialog);
        dialog->reject();
        QTRY_VERIFY(!closing); // closed dialogs go away
    }

    void minimiseAndClose()
    {
        TitleBar* bar = mainScreen()->titleBar();
        QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
        QTRY_VERIFY(m_window->windowState() & Qt::WindowMinimized);
        m_window->showNormal();
        QTRY_VERIFY(m_window->isVisible());
        QApplication::setQuitOnLastWindowClosed(false);
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_window->isVisible());
    }

    void programExitsWithZeroWhenClosed()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/VELDO+");
        QProcess app;
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program);
        QVERIFY(app.waitForStarted());
        const QString id = waitForWindow();
        QVERIFY2(!id.isEmpty(), "the VELDO+ window never showed");
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QMap<QString, int> g;
        for (const QString& line : geometry.split(QLatin1Char('\n')))
            g[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
        QCOMPARE(g[QStringLiteral("WIDTH")], 900);
        QCOMPARE(g[QStringLiteral("HEIGHT")], 650);
        // click the close button: the rightmost 46 pixels of the 48-pixel title bar
        xdotool({QStringLiteral("mousemove"), QString::number(g[QStringLiteral("X")] + 900 - 23),
                 QString::number(g[QStringLiteral("Y")] + 24), QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    void forcedStartupFailureShowsTheErrorScreen()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/VELDO+");
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELDO_FORCE_STARTUP_FAILURE"), QStringLiteral("root"));
        app.setProcessEnvironment(env);
        app.start(program);
        QVERIFY(app.waitForStarted());
        QVERIFY(!waitForWindow().isEmpty());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains('\n'), 10000);
        QVERIFY2(out.startsWith("Fatal error during startup: Exception: Forced failure of the root start-up step.\n"),
                 out.constData());
        app.terminate();
        app.waitForFinished(5000);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
