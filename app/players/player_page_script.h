#pragma once

#include <QString>

// The page script of the embedded web player (assets/player_page_script.js, bundled with
// the application): its text, read once. Throws Exception when the asset cannot be read.
class PlayerPageScript {
public:
    static QString source();
};
