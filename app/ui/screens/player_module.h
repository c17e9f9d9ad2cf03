#pragma once

#include <QString>

#include <typeinfo>
#include <utility>

class QWidget;

// The pages that run a web engine (the web player and the players beside it) live in
// their own library, veldo_players, which is loaded when the first of them opens: the
// web engine's libraries are neither mapped nor relocated while the app starts. Screens
// open those pages by name through here:
//
//   PlayerModule::open("PlayerScreen", detailsScreen, std::move(playerArgs));
//
// The library lists each page it offers with one line (see web_player/web_player_plugin.cpp);
// a page offered there has `static Page* open(QWidget* from, Args args)`.
namespace PlayerModule {

// Loads the library once; later calls answer at once. False, with the reason in
// `error`, when it cannot be loaded.
bool load(QString* error = nullptr);
bool isLoaded();

using Opener = QWidget* (*)(QWidget* from, void* args);
// The library's opener of `screen` for arguments of the type named `argsType`
// (typeid(Args).name()); nullptr, with the reason in `error`, when the library cannot be
// loaded, offers no such page or takes other arguments for it.
Opener opener(const char* screen, const char* argsType, QString* error);

// Opens `screen` over `from` with `args`, as that page's own `open` does: the page, or
// nullptr when nothing was opened. When the library fails, the line "Cannot open the
// player: " + the reason is printed and the reason is put in `error`.
template <typename Args>
QWidget* open(const char* screen, QWidget* from, Args args, QString* error = nullptr)
{
    const Opener opening = opener(screen, typeid(Args).name(), error);
    return opening ? opening(from, &args) : nullptr;
}

} // namespace PlayerModule
