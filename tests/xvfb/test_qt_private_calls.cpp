// The calls into Qt's private interfaces (playback/qt_private_calls.h) against the Qt the
// app runs with: each symbol is exported where the app expects it, with the signature it
// declares, and each call still does what the app needs it for. A Qt update that changes
// one fails here. The calls' effect on a whole screen is checked by the players' own tests
// too: the main window keeps its X window (and the keyboard) when the first web page, DASH
// page or native video view comes (test_player_module's firstPlayerLoadsTheLibraryAndPlays,
// test_shaka_player, test_native_player).

#include "main.h"
#include "playback/qt_private_calls.h"
#include "playback/shared_gl_context.h"

#include <QApplication>
#include <QBackingStore>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/private/qopenglcontext_p.h>
#include <qpa/qplatformbackingstore.h>

#include <dlfcn.h>

#include <type_traits>

// the declarations of Qt's private headers, with the signatures qt_private_calls.cpp declares
static_assert(std::is_same_v<decltype(&qt_gl_set_global_share_context), void (*)(QOpenGLContext*)>);
static_assert(std::is_same_v<decltype(&qt_gl_global_share_context), QOpenGLContext* (*)()>);
static_assert(std::is_same_v<decltype(&QPlatformBackingStore::setRhiConfig),
                             void (QPlatformBackingStore::*)(const QPlatformBackingStoreRhiConfig&)>);
static_assert(std::is_same_v<decltype(&QPlatformBackingStore::rhi), QRhi* (QPlatformBackingStore::*)() const>);

class TestQtPrivateCalls : public QObject {
    Q_OBJECT

private slots:
    void symbolsAreExportedAsDeclared_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QByteArray>("symbol"); // the mangled name of the declaration
        const QByteArray gui("libQt6Gui.so.6");
        QTest::newRow("qt_gl_set_global_share_context")
            << gui << QByteArray("_Z30qt_gl_set_global_share_contextP14QOpenGLContext");
        QTest::newRow("qt_gl_global_share_context") << gui << QByteArray("_Z26qt_gl_global_share_contextv");
        QTest::newRow("QPlatformBackingStore::setRhiConfig")
            << gui << QByteArray("_ZN21QPlatformBackingStore12setRhiConfigERK30QPlatformBackingStoreRhiConfig");
        QTest::newRow("QPlatformBackingStore::rhi") << gui << QByteArray("_ZNK21QPlatformBackingStore3rhiEv");
        // declared by hand: no header of Qt's checks it at build time
        QTest::newRow("QtWebEngineCore::initialize")
            << QByteArray("libQt6WebEngineCore.so.6") << QByteArray("_ZN15QtWebEngineCore10initializeEv");
    }

    void symbolsAreExportedAsDeclared()
    {
        QFETCH(QByteArray, library);
        QFETCH(QByteArray, symbol);
        // the web engine's library is not loaded by this program: loaded here, started never
        void* handle = dlopen(library.constData(), RTLD_LAZY | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        void* address = dlsym(handle, symbol.constData());
        QVERIFY2(address, qPrintable(QString::fromLocal8Bit(dlerror())));
        Dl_info info{};
        QVERIFY(dladdr(address, &info) && info.dli_fname);
        QVERIFY2(QByteArray(info.dli_fname).contains(library.left(library.indexOf(".so"))), info.dli_fname);
    }

    void theSharedContextNamedBeforeTheApplicationIsQts()
    {
        // named by SharedGlContext::reserve() before the application (main), not made yet
        QOpenGLContext* reserved = QtPrivateCalls::globalShareContext();
        QVERIFY(reserved);
        QCOMPARE(QOpenGLContext::globalShareContext(), reserved);
        QVERIFY(!reserved->isValid());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(SharedGlContext::ensure());
        QCOMPARE(QOpenGLContext::globalShareContext(), reserved);
        QVERIFY(reserved->isValid());
    }

    void shownRasterWindowKeepsItsWindowForAnOpenGLChild()
    {
        QWidget top;
        top.setLayout(new QVBoxLayout);
        top.resize(400, 300);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        const WId window = top.winId();
        QCOMPARE(top.windowHandle()->surfaceType(), QSurface::RasterSurface);

        QVERIFY(SharedGlContext::prepareWindow(&top));
        QCOMPARE(top.windowHandle()->surfaceType(), QSurface::OpenGLSurface);
        QVERIFY(top.backingStore()->handle()->rhi());                      // composing through OpenGL now
        QVERIFY(QtPrivateCalls::composeThroughOpenGL(top.backingStore())); // again: still so

        auto* gl = new QOpenGLWidget;
        top.layout()->addWidget(gl);
        gl->show();
        QTRY_VERIFY(gl->isValid());
        QVERIFY(gl->context()->shareGroup() == QOpenGLContext::globalShareContext()->shareGroup());
        QCOMPARE(top.winId(), window);
    }
};

// The sanitizer build: this program makes an OpenGL context and a window that composes
// through it, and Qt's OpenGL stack (the backing store's RHI, the GLX integration's
// contexts) keeps blocks until the process ends whose stacks cannot be read past Qt's own
// libraries, so no suppression can name them. Leaks are not checked here, as in the other
// programs that make OpenGL contexts (the players' tests).
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    prepareNativeComponents(); // as the app: the shared context named before the application
    QApplication app(argc, argv);
    TestQtPrivateCalls test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qt_private_calls.moc"
