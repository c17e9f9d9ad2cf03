#pragma once

#include "platform/http_client.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class FramelessWindow;

// The process-wide HTTP client factory of the application.
class MyHttpOverrides : public HttpOverrides {
public:
    QNetworkAccessManager* createHttpClient(QObject* parent = nullptr) const override;
};

// The root of the screen tree: the dark theme and the main screen as its only screen.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    static constexpr const char* title = "VELDO+";
};

// The start-up steps that can be made to fail on purpose, to see the failure paths.
// VELDO_FORCE_STARTUP_FAILURE=window|player|root does the same from outside.
enum class StartupStep { Binding, DesktopWindow, VideoPlayer, HttpOverrides, Root };
void setStartupFailureForTesting(StartupStep step, bool fail);
// How many times the video player check of start-up step 3 has finished (it runs after the
// first frame, off the UI thread).
int videoPlayerChecksRun();

// The entry point of the application logic: runs the start-up sequence against the
// main window the host made (registered with WindowHelper). `arguments` are the
// command-line words after the program name.
QCoro::Task<> appMain(QStringList arguments);

// Registers the platform plug-ins (each guarded on its own); run before appMain.
void registerPlugins();
// Makes the native parts usable: to be called by the host before the application
// object exists (the players' shared OpenGL context named, not made) and right after (C
// numeric locale for the video player).
void prepareNativeComponents();
void afterApplicationCreated();
