#pragma once

#include "screens/shaka_args.h"
#include "screens/player_args.h"

#include <QString>
#include <QStringList>

class QWidget;
class WebPlayerPluginInterface;

// The pages that run a web engine (the web player and the players beside it) live in
// their own library, veldo_players, a Qt plug-in (screens/web_player_plugin_interface.h)
// loaded when the first of them opens: the web engine's libraries are neither mapped nor
// relocated while the app starts. Screens open those pages through here:
//
//   PlayerModule::openPlayer(detailsScreen, std::move(playerArgs), &error);
//
// When the library cannot be loaded, the line "Cannot open the player: " + the reason is
// printed, the reason is put in `error` and nothing opens.
namespace PlayerModule {

// The library's plug-in, loaded once (later calls answer at once); nullptr, with the
// reason in `error`, when it cannot be loaded (a later call tries again).
WebPlayerPluginInterface* plugin(QString* error = nullptr);
bool isLoaded();

// The folders where the library is looked for, in order: beside the program (the
// installed layout), then beside the app library (test and benchmark programs elsewhere
// in the build). setFolders changes them for the loads after it; empty restores those.
QStringList folders();
void setFolders(const QStringList& folders);

// The plug-in in the library file `fileName` (a path, or a path without the platform's
// prefix and suffix): its object when it offers the web player interface, else nullptr
// with the reason in `error` (the object of another plug-in is deleted then).
WebPlayerPluginInterface* loadPlugin(const QString& fileName, QString* error);

// The pages: the page, or nullptr when nothing was opened (see the interface).
QWidget* openPlayer(QWidget* from, PlayerArgs args, QString* error = nullptr);
QWidget* openShakaPlayer(QWidget* from, ShakaArgs args, QString* error = nullptr);

} // namespace PlayerModule
