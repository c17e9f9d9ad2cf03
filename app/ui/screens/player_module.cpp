#include "screens/player_module.h"

#include "playback/shared_gl_context.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace {
constexpr const char* kLibraryName = "veldo_players";

QLibrary& library()
{
    // never unloaded: pages and web engine threads of the library live until the end
    static QLibrary lib;
    return lib;
}

// Folders where the library may be: beside the program (the installed layout), then
// beside this library (test and benchmark programs elsewhere in the build).
QStringList folders()
{
    QStringList dirs{QCoreApplication::applicationDirPath()};
#ifndef Q_OS_WIN
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlayerModule::load), &info) && info.dli_fname) {
        const QString own = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        if (!dirs.contains(own))
            dirs << own;
    }
#endif
    return dirs;
}

QString failure(QString* error, const QString& reason)
{
    logLine(QStringLiteral("Cannot open the player: ") + reason);
    if (error)
        *error = reason;
    return reason;
}
} // namespace

bool PlayerModule::isLoaded()
{
    return library().isLoaded();
}

bool PlayerModule::load(QString* error)
{
    QLibrary& lib = library();
    if (lib.isLoaded())
        return true;
    // The web engine draws through OpenGL contexts shared with the application's (the
    // native player may have made the shared context already)
    SharedGlContext::ensure();
    QStringList tried;
    for (const QString& dir : folders()) {
        lib.setFileName(QDir(dir).filePath(QLatin1String(kLibraryName)));
        if (lib.load())
            break;
        tried << lib.errorString();
    }
    if (!lib.isLoaded()) {
        if (error)
            *error = tried.join(QStringLiteral("; "));
        return false;
    }
    using Init = void (*)();
    if (auto init = reinterpret_cast<Init>(lib.resolve("veldo_player_module_init")))
        init();
    return true;
}

PlayerModule::Opener PlayerModule::opener(const char* screen, const char* argsType, QString* error)
{
    QString reason;
    if (!load(&reason)) {
        failure(error, QStringLiteral("the player library could not be loaded (%1)").arg(reason));
        return nullptr;
    }
    const QByteArray name = QByteArray("veldo_player_module_open_") + screen;
    const QByteArray argsName = QByteArray("veldo_player_module_args_") + screen;
    auto opening = reinterpret_cast<Opener>(library().resolve(name.constData()));
    auto takes = reinterpret_cast<const char* (*)()>(library().resolve(argsName.constData()));
    if (!opening || !takes) {
        failure(error, QStringLiteral("the player library offers no %1").arg(QLatin1String(screen)));
        return nullptr;
    }
    if (std::strcmp(takes(), argsType) != 0) {
        failure(error, QStringLiteral("the player library's %1 takes other arguments").arg(QLatin1String(screen)));
        return nullptr;
    }
    return opening;
}
