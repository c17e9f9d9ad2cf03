#include "screens/player_module.h"

#include "screens/web_player_plugin_interface.h"

#include "playback/shared_gl_context.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <utility>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace {
constexpr const char* kLibraryName = "veldo_players";

struct Loaded {
    WebPlayerPluginInterface* plugin = nullptr;
    QStringList folders; // empty: the default ones
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

QStringList defaultFolders()
{
    QStringList dirs{QCoreApplication::applicationDirPath()};
#ifndef Q_OS_WIN
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlayerModule::loadPlugin), &info) && info.dli_fname) {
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

WebPlayerPluginInterface* pluginOrFailure(QString* error)
{
    QString reason;
    WebPlayerPluginInterface* plugin = PlayerModule::plugin(&reason);
    if (!plugin)
        failure(error, QStringLiteral("the player library could not be loaded (%1)").arg(reason));
    return plugin;
}
} // namespace

QStringList PlayerModule::folders()
{
    return loaded().folders.isEmpty() ? defaultFolders() : loaded().folders;
}

void PlayerModule::setFolders(const QStringList& folders)
{
    loaded().folders = folders;
}

bool PlayerModule::isLoaded()
{
    return loaded().plugin != nullptr;
}

WebPlayerPluginInterface* PlayerModule::loadPlugin(const QString& fileName, QString* error)
{
    // The loader goes without unloading the library it took (a loader unloads only when
    // told): pages and web engine threads of the library live until the end
    QPluginLoader loader(fileName);
    QObject* instance = loader.instance();
    if (!instance) {
        // (Qt's text for a file that is not there names no file)
        if (error)
            *error = loader.fileName().isEmpty() ? QStringLiteral("%1: no such library").arg(fileName)
                                                 : loader.errorString();
        return nullptr;
    }
    if (auto* plugin = qobject_cast<WebPlayerPluginInterface*>(instance))
        return plugin;
    if (error)
        *error = QStringLiteral("%1 is not a web player plug-in (%2, not %3)")
                     .arg(loader.fileName(), loader.metaData().value(QLatin1String("IID")).toString(),
                          QLatin1String(WebPlayerPluginInterface_iid));
    loader.unload(); // the object of the other plug-in goes
    return nullptr;
}

WebPlayerPluginInterface* PlayerModule::plugin(QString* error)
{
    Loaded& state = loaded();
    if (state.plugin)
        return state.plugin;
    // The web engine draws through OpenGL contexts shared with the application's (the
    // native player may have made the shared context already); the plug-in starts the
    // engine with it
    SharedGlContext::ensure();
    QStringList tried;
    for (const QString& dir : folders()) {
        QString reason;
        state.plugin = loadPlugin(QDir(dir).filePath(QLatin1String(kLibraryName)), &reason);
        if (state.plugin)
            return state.plugin;
        tried << reason;
    }
    if (error)
        *error = tried.join(QStringLiteral("; "));
    return nullptr;
}

QWidget* PlayerModule::openPlayer(QWidget* from, PlayerArgs args, QString* error)
{
    WebPlayerPluginInterface* plugin = pluginOrFailure(error);
    return plugin ? plugin->openPlayer(from, std::move(args)) : nullptr;
}

QWidget* PlayerModule::openShakaPlayer(QWidget* from, ShakaArgs args, QString* error)
{
    WebPlayerPluginInterface* plugin = pluginOrFailure(error);
    return plugin ? plugin->openShakaPlayer(from, std::move(args)) : nullptr;
}
