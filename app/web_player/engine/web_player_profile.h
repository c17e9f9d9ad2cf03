#pragma once

#include <QString>

class QWebEngineProfile;

// The one browser profile of the embedded web players. It is made when the first player
// opens (never at start-up) and keeps its storage (cookies, local storage) under the
// user's data folder and its HTTP cache under the user's cache folder. Every page of it
// sends the player's user agent and runs with the safe settings for untrusted embed pages:
// pop-up windows, local file access and unknown URL schemes are refused, downloads are
// cancelled, media may start with sound without a user gesture and pages may go full
// screen.
class WebPlayerProfile {
public:
    // The user agent every page of the profile sends.
    static QString userAgent();
    // The profile, made on the first call.
    static QWebEngineProfile* get();
    // True once get() has made the profile.
    static bool exists();
    // Where the profile keeps its storage and its cache.
    static QString storagePath();
    static QString cachePath();
};
