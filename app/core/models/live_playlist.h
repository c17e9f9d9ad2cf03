#pragma once

#include "models/json_playlist.h"

#include <QByteArray>
#include <QString>

// The live playlist's text in either of its forms, told apart by its content: M3U
// (M3uPlaylist, which never fails) or JSON (JsonPlaylist).
class LivePlaylist {
public:
    static PlaylistParse decode(const QByteArray& text);
    // The same from a file, read through a mapping whose pages are let go behind the
    // decoder (a file that cannot be read decodes as an empty text).
    static PlaylistParse decodeFile(const QString& path);
};
