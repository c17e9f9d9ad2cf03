#include "playback/shared_gl_context.h"

#include "playback/qt_private_calls.h"

#include "platform/log.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWidget>
#include <QWindow>

// The global share context is set through Qt's own hook (playback/qt_private_calls.h); the
// web engine uses the same when it starts inside a running application.

void SharedGlContext::reserve()
{
    if (QCoreApplication::instance() || QtPrivateCalls::globalShareContext())
        return;
    // a context object, not a context yet: made by ensure(), which gives it to the application
    QtPrivateCalls::setGlobalShareContext(new QOpenGLContext);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool SharedGlContext::ensure()
{
    // normally set before the application existed (reserve); a program that did not
    // still gets shared contexts, with Qt's warning
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QOpenGLContext* context = QtPrivateCalls::globalShareContext();
    if (context && context->isValid())
        return true;
    const bool reserved = context != nullptr;
    if (reserved)
        context->setParent(QCoreApplication::instance()); // it goes with the application, as a made one
    else
        context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    // one reserved before the application existed knew no screen yet
    if (!context->screen())
        context->setScreen(QGuiApplication::primaryScreen());
    if (!context->create()) {
        if (!reserved)
            delete context;
        return false;
    }
    QtPrivateCalls::setGlobalShareContext(context);
    return true;
}

bool SharedGlContext::prepareWindow(QWidget* widget)
{
    if (!ensure())
        return false;
    QWidget* top = widget ? widget->window() : nullptr;
    if (!top || !top->testAttribute(Qt::WA_WState_Created))
        return true;
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!handle || !store || !store->handle())
        return true;
    if (handle->surfaceType() == QSurface::OpenGLSurface)
        return true; // made for OpenGL, or readied before
    if (handle->surfaceType() != QSurface::RasterSurface || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Qt compares the window's surface type with the one its OpenGL children need and
    // makes the window again when they differ; the backing store's composition through
    // OpenGL (made here, sharing with the shared context) is what that new window would
    // have had. An X window takes an OpenGL context whatever it was made for.
    handle->setSurfaceType(QSurface::OpenGLSurface);
    if (QtPrivateCalls::composeThroughOpenGL(store))
        return true;
    // no composition through OpenGL here: Qt's own path (a new window) stays
    handle->setSurfaceType(QSurface::RasterSurface);
    logLine(QStringLiteral("The window cannot compose OpenGL content; it is made again for it"));
    return false;
}
