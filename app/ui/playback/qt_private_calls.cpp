#include "playback/qt_private_calls.h"

#include <QBackingStore>
#include <qpa/qplatformbackingstore.h>

#include <type_traits>

// Declared by QtGui's private qopenglcontext_p.h (and exported by QtGui)
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

// the qpa calls as this file uses them: a change fails the build here
static_assert(std::is_same_v<decltype(&QPlatformBackingStore::setRhiConfig),
                             void (QPlatformBackingStore::*)(const QPlatformBackingStoreRhiConfig&)>);
static_assert(std::is_same_v<decltype(&QPlatformBackingStore::rhi), QRhi* (QPlatformBackingStore::*)() const>);

QOpenGLContext* QtPrivateCalls::globalShareContext()
{
    return qt_gl_global_share_context();
}

void QtPrivateCalls::setGlobalShareContext(QOpenGLContext* context)
{
    qt_gl_set_global_share_context(context);
}

bool QtPrivateCalls::composeThroughOpenGL(QBackingStore* store)
{
    QPlatformBackingStore* platform = store ? store->handle() : nullptr;
    if (!platform)
        return false;
    platform->setRhiConfig(QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
    return platform->rhi() != nullptr;
}
