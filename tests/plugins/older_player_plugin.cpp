// A plug-in of the player library's name built against an older interface: the app must
// refuse its object (tests/xvfb/test_player_module.cpp).

#include <QObject>
#include <QtPlugin>

class OlderPlayerPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "app.veldo.WebPlayerPlugin/0.9")
};

#include "older_player_plugin.moc"
