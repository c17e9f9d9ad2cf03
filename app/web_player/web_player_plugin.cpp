// The player library's plug-in object: what the app reaches of the library once it has
// loaded it (ui/screens/player_module.h), through the interface of
// ui/screens/web_player_plugin_interface.h.

#include "screens/player_screen.h"
#include "screens/shaka_player_screen.h"
#include "screens/web_player_plugin_interface.h"

#include "playback/qt_private_calls.h"

#include <QObject>
#include <QOpenGLContext>
#include <QWidget>

#include <utility>

class WebPlayerPlugin : public QObject, public WebPlayerPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebPlayerPluginInterface_iid)
    Q_INTERFACES(WebPlayerPluginInterface)

public:
    WebPlayerPlugin()
    {
        // Made when the library is loaded, before any page. The engine makes the shared
        // context itself unless the application has one already (the app's, made before
        // the library was loaded).
        if (!QOpenGLContext::globalShareContext())
            QtPrivateCalls::startWebEngine();
    }

    QWidget* openPlayer(QWidget* from, PlayerArgs args) override { return PlayerScreen::open(from, std::move(args)); }

    QWidget* openShakaPlayer(QWidget* from, ShakaArgs args) override
    {
        return ShakaPlayerScreen::open(from, std::move(args));
    }
};

#include "web_player_plugin.moc"
