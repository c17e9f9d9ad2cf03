#pragma once

#include <QString>

#include <optional>

// The arguments of the DASH web player page (ShakaPlayerScreen), which lives in the player
// library and is opened through PlayerModule::openShakaPlayer.
struct ShakaArgs {
    QString url;                   // the stream address, as the playlist gives it
    QString title;                 // the channel name, shown in the top bar
    std::optional<QString> drmKey; // the channel's key text; absent when it has none
};
