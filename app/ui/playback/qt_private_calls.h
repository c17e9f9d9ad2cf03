#pragma once

#include <QtGlobal>

class QBackingStore;
class QOpenGLContext;

// Every call into Qt's private (unversioned, unstable) interfaces, in one place, each for
// a reason the public interface does not cover. A Qt update may change any of them:
// tests/xvfb/test_qt_private_calls.cpp checks that each still exists as declared here and
// still does what the app needs.
namespace QtPrivateCalls {

// The application-wide shared OpenGL context (QtGui's qt_gl_global_share_context). Unlike
// QOpenGLContext::globalShareContext() it may be asked before the application exists.
QOpenGLContext* globalShareContext();

// Names the application-wide shared OpenGL context (QtGui's
// qt_gl_set_global_share_context). Public Qt makes that context itself with the
// application, at start-up (the GL driver loaded and a context made), when
// Qt::AA_ShareOpenGLContexts is set; naming one first lets the app make it only when the
// first player needs it.
void setGlobalShareContext(QOpenGLContext* context);

// Makes a window's backing store compose through OpenGL (the qpa
// QPlatformBackingStore::setRhiConfig), as Qt does for a window made for OpenGL. False when
// it cannot. Lets a shown raster window take its first OpenGL child without being made
// again (a new X window, which loses the keyboard focus).
bool composeThroughOpenGL(QBackingStore* store);

// Starts the web engine inside the running application, with the shared OpenGL context
// (QtWebEngineCore's initialize(), what QtWebEngineQuick::initialize does before the
// application exists). Only the player library, which links the web engine, calls it.
inline void startWebEngine();

} // namespace QtPrivateCalls

// Declared by QtWebEngineCore's private header, which is not installed
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

inline void QtPrivateCalls::startWebEngine()
{
    QtWebEngineCore::initialize();
}
