#pragma once

#include "screens/shaka_args.h"
#include "screens/player_args.h"

#include <QtPlugin>

class QWidget;

// What the player library (veldo_players) offers the app: the pages that run a web engine.
// The library is a Qt plug-in whose object implements this interface; the app loads it when
// the first of these pages opens (screens/player_module.h), so the web engine's libraries
// are neither mapped nor relocated while the app starts.
class WebPlayerPluginInterface {
public:
    virtual ~WebPlayerPluginInterface() = default;

    // The web player of a title (PlayerScreen) over `from`: the page, or nullptr when
    // nothing was opened (see PlayerScreen::open).
    virtual QWidget* openPlayer(QWidget* from, PlayerArgs args) = 0;
    // The DASH player of a live channel (ShakaPlayerScreen) over `from`: the page, or
    // nullptr when nothing was opened (see ShakaPlayerScreen::open).
    virtual QWidget* openShakaPlayer(QWidget* from, ShakaArgs args) = 0;
};

// The version goes up with any change of the interface above: the object of a library
// built against another one is refused (qobject_cast compares the identifiers).
#define WebPlayerPluginInterface_iid "app.veldo.WebPlayerPlugin/1.0"
Q_DECLARE_INTERFACE(WebPlayerPluginInterface, WebPlayerPluginInterface_iid)
