// VELDO+: creates the application and the hidden frameless main window, prepares the
// native components, hands control to the application library and runs the event loop.

#include "main.h"
#include "platform/log.h"
#include "widgets/window_helper.h"

#include <QApplication>
#include <QIcon>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    prepareNativeComponents();
    QApplication application(argc, argv);
    afterApplicationCreated();
    QApplication::setApplicationName(QStringLiteral("VELDO+"));
    QApplication::setOrganizationName(QStringLiteral("VELDO+"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/app_icon.png")));
    QApplication::setQuitOnLastWindowClosed(true);

    // the main window: hidden, no system frame, at (10, 10) and 1280 x 720 until the
    // application sizes and shows it
    FramelessWindow window;
    window.setWindowTitle(QStringLiteral("VELDO+"));
    window.setGeometry(10, 10, 1280, 720);
    window.winId();
    if (!window.windowHandle()) {
        std::fputs("VELDO+: the main window could not be created\n", stderr);
        return 1;
    }
    WindowHelper::setMainWindow(&window);

    registerPlugins();
    QStringList words = QApplication::arguments();
    if (!words.isEmpty())
        words.removeFirst();
    auto started = appMain(words);
    const int code = application.exec();
    return code == 0 ? 0 : code;
}
