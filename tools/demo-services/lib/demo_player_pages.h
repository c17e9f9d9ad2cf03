#pragma once

#include "demo_reply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class DemoServices;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// Embed and watch pages as cluttered as real ones, for the app's web player. Under
// /web-player/ on the demo server:
//
//   embed/<server>/movie/<id>              embed/<server>/tv/<id>/<s>/<e>         (path segments)
//   embed/<server>/movie-<id>.html         embed/<server>/tv-<id>-s<s>e<e>.html   (inside segments)
//   embed/<server>/?tmdb=<id>[&season=<s>&episode=<e>]                            (query values)
//   watch/<form>/<id>, watch/<form>/tv/<id>  a page that frames the embed page of the title;
//                                           <form>: absolute, root-relative, relative, scheme-relative
//   lib/<name>.js                           scripts the embed pages append
//
// An embed page is the demo's embed page (a muted, paused video of the test clip behind a
// play button that must be clicked) with more clutter: advertising elements of many kinds,
// a transparent layer over everything that swallows clicks, a script that tries
// window.open, alert and confirm, and appended advertising and analytics scripts next to
// the player's own.
class DemoPlayerPages {
public:
    // Hands a request and its answer to the server's own delivery (logging, failures).
    using Serve =
        std::function<void(const QHttpServerRequest&, QHttpServerResponder&&, const std::function<DemoReply()>&)>;

    // Adds the routes above to `server`; `services` gives the catalogue, media and address.
    static void addRoutes(QHttpServer& server, DemoServices& services, const Serve& serve);

    // Server records whose templates lead to these embed pages, one per template form.
    static QList<QVariantMap> servers(const QString& base);

    // The clutter added to an embed page (before its closing body tag).
    static QString clutter(const QString& base);
    static QByteArray watchPage(const QString& titleText, const QString& frameSource);
    // The script served at lib/<name>.js: advertising ones add an advertisement to the page,
    // the player's own marks the page.
    static QByteArray libraryScript(const QString& name);
};
