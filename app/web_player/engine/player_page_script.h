#pragma once

#include <QString>

// The page script of the embedded web player (assets/player_page_script.js, bundled with
// the application): its text, read once. Throws Exception when the asset cannot be read.
class PlayerPageScript {
public:
    static QString source();
    // The script of a player key (assets/player_keys.js) for `command`: "toggle", "mute",
    // "volume+", "volume-", "seek+", "seek-", "fullscreen", "next" or "previous". Throws
    // Exception when it cannot be read.
    static QString keyScript(const QString& command);
};
