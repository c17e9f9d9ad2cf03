#include "main.h"

#include "base/error.h"
#include "platform/background.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "playback/mpv_library.h"
#include "playback/shared_gl_context.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/startup_trace.h"
#include "services/guide_service.h"
#include "widgets/window_helper.h"
#include "screens/main_screen.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <clocale>

namespace {
// how long after the start is over the video player's check waits for the first images
constexpr int kVideoCheckAfterStartMs = 500;

QSet<StartupStep>& forcedFailures()
{
    static QSet<StartupStep> s;
    return s;
}

void failIfForced(StartupStep step, const char* envName)
{
    if (forcedFailures().contains(step)
        || qEnvironmentVariable("VELDO_FORCE_STARTUP_FAILURE") == QLatin1String(envName))
        throw Exception(QStringLiteral("Forced failure of the %1 start-up step.").arg(QLatin1String(envName)));
}

// Step 1: the toolkit's binding to the platform.
void ensureBinding()
{
    failIfForced(StartupStep::Binding, "binding");
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("The UI toolkit has not been started."));
}

QCoro::Task<> _initDesktopWindow()
{
    try {
        failIfForced(StartupStep::DesktopWindow, "window");
        WindowHelper::waitUntilReadyToShow([] {
            WindowHelper::setMinimumSize(QSize(900, 650));
            WindowHelper::setSize(QSize(900, 650));
            WindowHelper::center();
            WindowHelper::setTitle(QStringLiteral("VELDO+"));
            WindowHelper::show();
        });
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error initializing desktop window: ") + errorText(e));
    }
    co_return;
}

// Step 3: the video player component. Its library (libmpv and a few hundred libraries
// behind it) must not delay the first frame, so the step only arms the check here; the
// root's first paint runs it, on a background thread, and a failure is logged on the UI
// thread. A player opened before the check has finished loads the library itself.
bool g_videoPlayerCheckArmed = false;
int g_videoPlayerChecksRun = 0;

void videoPlayerFailed(const QString& text)
{
    logLine(QStringLiteral("Video player component failed to initialize: ") + text);
}

void initVideoPlayer()
{
    try {
        failIfForced(StartupStep::VideoPlayer, "player");
        g_videoPlayerCheckArmed = true;
    } catch (const std::exception& e) {
        videoPlayerFailed(errorText(e));
    }
}

void runVideoPlayerCheck()
{
    if (!g_videoPlayerCheckArmed)
        return;
    g_videoPlayerCheckArmed = false;
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    backgroundPool()->start([app] {
        // prove the library loads by making and releasing a handle
        QString error;
        if (const MpvLibrary* mpv = MpvLibrary::load(&error)) {
            if (mpv_handle* handle = mpv->create())
                mpv->terminateDestroy(handle);
            else
                error = QStringLiteral("mpv_create failed (is LC_NUMERIC set to \"C\"?)");
        }
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app.data(),
            [error] {
                if (!error.isEmpty())
                    videoPlayerFailed(Exception(error).text());
                ++g_videoPlayerChecksRun;
            },
            Qt::QueuedConnection);
    });
}

void showErrorApplication(const QString& text)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Theme::applyDefault(*app);
    FramelessWindow* window = WindowHelper::mainWindow();
    if (!window)
        return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startupErrorPage"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Error during startup: ") + text);
    label->setObjectName(QStringLiteral("startupError"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(label);
    window->setContent(page);
    // the error must be seen even when the window step never ran
    if (!window->isVisible()) {
        WindowHelper::setMinimumSize(QSize(900, 650));
        WindowHelper::setSize(QSize(900, 650));
        WindowHelper::center();
        WindowHelper::setTitle(QStringLiteral("VELDO+"));
        WindowHelper::show();
    }
}
} // namespace

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent) const
{
    return HttpOverrides::createHttpClient(parent);
}

MyApp::MyApp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("myApp"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Theme::apply(*app);
    QCoreApplication::setApplicationName(QString::fromLatin1(title));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* home = new MainScreen(this);
    layout->addWidget(home);
    // What start-up put off runs once the start is over. Loading the video player's
    // library holds the dynamic loader for a tenth of a second, and every plug-in or library
    // the screens load meanwhile (the image decoders of the first posters) waits for it:
    // it comes once Home's lists are painted and the other tabs made, and a moment later.
    connect(home, &MainScreen::startUpSettled, this, [] {
        QTimer::singleShot(kVideoCheckAfterStartMs, qApp, &runVideoPlayerCheck);
        // the programme guide: its disk copy is read in the background, then fetched when old
        GuideService::instance();
    });
}

int videoPlayerChecksRun()
{
    return g_videoPlayerChecksRun;
}

void setStartupFailureForTesting(StartupStep step, bool fail)
{
    if (fail)
        forcedFailures().insert(step);
    else
        forcedFailures().remove(step);
}

void prepareNativeComponents()
{
    // The players' OpenGL contexts share with one context, and Qt and the web engine want
    // to know it before the application exists; the context itself (the GL driver loaded,
    // a context made) waits for the first player.
    SharedGlContext::reserve();
}

void afterApplicationCreated()
{
    // the video player library refuses to start with a non-C numeric locale
    std::setlocale(LC_NUMERIC, "C");
}

void registerPlugins()
{
    struct Plugin {
        const char* name;
        std::function<void()> registerIt;
    };
    const QList<Plugin> plugins = {
        {"package_info",
         [] {
             if (QCoreApplication::applicationVersion().isEmpty())
                 QCoreApplication::setApplicationVersion(QStringLiteral(VELDO_VERSION));
         }},
        {"path_provider",
         [] {
             for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
                 const QString dir = QStandardPaths::writableLocation(location);
                 if (dir.isEmpty() || !QDir().mkpath(dir))
                     throw Exception(QStringLiteral("Cannot create the folder ") + dir);
             }
         }},
        {"shared_preferences",
         [] {
             const QString dir = Preferences::folderPath();
             if (!QDir().mkpath(dir))
                 throw Exception(QStringLiteral("Cannot create the folder ") + dir);
         }},
    };
    for (const Plugin& plugin : plugins) {
        try {
            plugin.registerIt();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Failed to register plugin %1: %2").arg(QLatin1String(plugin.name), errorText(e)));
        }
    }
}

QCoro::Task<> appMain(QStringList arguments)
{
    try {
        // the viewer's catalogue keys, asked of the credential store while the window is made
        SecretStore::beginStartupLoad();
        ensureBinding(); // 1
        QCoro::Task<> windowReady = _initDesktopWindow();
        co_await windowReady; // 2
        initVideoPlayer();    // 3 (guarded; runs after the first frame)
        failIfForced(StartupStep::HttpOverrides, "http");
        HttpOverrides::install(std::make_unique<MyHttpOverrides>()); // 4
        failIfForced(StartupStep::Root, "root");
        FramelessWindow* window = WindowHelper::mainWindow();
        if (!window)
            throw Exception(QStringLiteral("The main window has not been created."));
        auto* root = new MyApp;
        window->setContent(root); // 5
        traceStartup(QStringLiteral("root-built"));
        // a playlist file named on the command line is offered as a new source
        for (const QString& word : arguments) {
            if (MainScreen::isPlaylistFile(word) && QFileInfo::exists(word)) {
                if (auto* main = root->findChild<MainScreen*>())
                    main->offerPlaylistFile(word);
                break;
            }
        }
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        logLine(QStringLiteral("Fatal error during startup: ") + text);
        logLine(errorStackTrace(e));
        showErrorApplication(text);
    }
}
