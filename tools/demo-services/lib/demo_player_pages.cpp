/*
 * Answers the /web-player/ paths by mapping several address shapes onto one kind of embed page,
 * adding clutter to it, and serving the watch pages and scripts that go with it. The route
 * handlers wrap their work in a callback and pass it to the Serve function, which decides whether
 * it runs. Embed pages come from DemoServices::embed() with clutter() as the extra body, while
 * watch pages look up the title first. The scripts that clutter() appends come back through the
 * lib route to libraryScript().
 */
#include "demo_player_pages.h"

#include "demo_catalogue.h"
#include "demo_media.h"
#include "demo_pages.h"
#include "demo_services.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

using Method = QHttpServerRequest::Method;

QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// watch() refuses a form that is not in this list, so the last else of its chain can stand for
// relative.
const QStringList kForms = {"absolute", "root-relative", "relative", "scheme-relative"};

DemoReply notFound()
{
    return DemoReply::html(404, "<!DOCTYPE html><html><body>Not found</body></html>");
}

// The demo's embed page of a title with the extra clutter.
DemoReply embed(DemoServices& services, const QString& server, bool tv, qint64 id, int season, int episode)
{
    // embed() returns early for a bad server name or an unknown title, so those error pages carry
    // no clutter.
    return services.embed(server, tv, id, season, episode, DemoPlayerPages::clutter(services.baseUrl()).toUtf8());
}

DemoReply watch(DemoServices& services, const QString& form, bool tv, const QString& idText)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    // An id that is not a number skips the lookup and ends in the same 404 as an unknown title.
    const DemoCatalogue::Title* t = ok ? services.catalogue().find(tv, id) : nullptr;
    if (!t || !kForms.contains(form))
        return notFound();
    const QString embedPath = tv ? QStringLiteral("/web-player/embed/alpha/tv/%1/1/1").arg(id)
                                 : QStringLiteral("/web-player/embed/alpha/movie/%1").arg(id);
    // The browser must reach the same embed page from all four spellings. The relative page of
    // film 42 lies in /web-player/watch/relative/, so two steps up reach /web-player/; mid() cuts
    // the 17 characters of /web-player/embed and leaves /alpha/movie/42, which gives
    // ../../embed/alpha/movie/42. A series page lies one directory deeper, under tv/, and needs
    // three steps. authority() keeps the port, without which the scheme-relative form would lead
    // to the default port.
    QString source;
    if (form == "absolute")
        source = services.baseUrl() + embedPath;
    else if (form == "root-relative")
        source = embedPath;
    else if (form == "scheme-relative")
        source = "//" + QUrl(services.baseUrl()).authority() + embedPath;
    else // relative to /web-player/watch/relative/<id> or /web-player/watch/relative/tv/<id>
        source = (tv ? "../../../embed" : "../../embed") + embedPath.mid(QStringLiteral("/web-player/embed").size());
    return DemoReply::html(200, DemoPlayerPages::watchPage(t->title, source));
}

} // namespace

// The handlers run long after this call has returned, so they hold a pointer to the services and a
// copy of serve; the services must outlive the routes. The inner lambdas refer to the handler's
// locals, so serve has to run its callback before returning, as DemoServices::_serve() does.
void DemoPlayerPages::addRoutes(QHttpServer& server, DemoServices& services, const Serve& serve)
{
    const auto methods = Method::Get | Method::Head;
    DemoServices* s = &services;
    // Matches both movie/42 and movie-42.html. A film is passed on with season and episode 0.
    server.route("/web-player/embed/<arg>/movie[/-]<arg>(?:\\.html)?", methods,
                 [s, serve](const QString& name, qint64 id, const QHttpServerRequest& request,
                            QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] { return embed(*s, name, false, id, 0, 0); });
                 });
    server.route("/web-player/embed/<arg>/tv/<arg>/<arg>/<arg>", methods,
                 [s, serve](const QString& name, qint64 id, int season, int episode, const QHttpServerRequest& request,
                            QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] { return embed(*s, name, true, id, season, episode); });
                 });
    server.route("/web-player/embed/<arg>/tv-<arg>-s<arg>e<arg>\\.html", methods,
                 [s, serve](const QString& name, qint64 id, int season, int episode, const QHttpServerRequest& request,
                            QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] { return embed(*s, name, true, id, season, episode); });
                 });
    server.route("/web-player/embed/<arg>/", methods,
                 [s, serve](const QString& name, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] {
                         const QUrlQuery q(request.url());
                         if (!q.hasQueryItem("tmdb"))
                             return notFound();
                         // Either value makes it a series; the one left out reads as 0, and so
                         // does a tmdb value that is not a number.
                         const bool tv = q.hasQueryItem("season") || q.hasQueryItem("episode");
                         return embed(*s, name, tv, q.queryItemValue("tmdb").toLongLong(),
                                      q.queryItemValue("season").toInt(), q.queryItemValue("episode").toInt());
                     });
                 });
    server.route("/web-player/watch/<arg>/<arg>", methods,
                 [s, serve](const QString& form, const QString& id, const QHttpServerRequest& request,
                            QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] { return watch(*s, form, false, id); });
                 });
    server.route("/web-player/watch/<arg>/tv/<arg>", methods,
                 [s, serve](const QString& form, const QString& id, const QHttpServerRequest& request,
                            QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] { return watch(*s, form, true, id); });
                 });
    server.route("/web-player/lib/<arg>", methods,
                 [serve](const QString& file, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     serve(request, std::move(responder), [&] {
                         // Up to 40 small letters, digits and hyphens. libraryScript() pastes the
                         // name into a JavaScript string as it is, so quotes and backslashes have
                         // to be stopped here.
                         static const QRegularExpression nameRe("^([a-z0-9-]{1,40})\\.js$");
                         const QRegularExpressionMatch m = nameRe.match(file);
                         if (!m.hasMatch())
                             return DemoReply::plain(404, "no such script\n");
                         return DemoReply::data(200, libraryScript(m.captured(1)), "application/javascript");
                     });
                 });
}

QList<QVariantMap> DemoPlayerPages::servers(const QString& base)
{
    // The records follow the embed routes in addRoutes(): path segments, query values, then values
    // inside segments. A changed route needs its template changed here too; {id}, {s} and {e} are
    // left for the reader of the record to fill.
    const QString root = base + "/web-player/embed/";
    return {
        {{"name", "Alpha Web"}, {"movie", root + "alpha/movie/{id}"}, {"tv", root + "alpha/tv/{id}/{s}/{e}"}},
        {{"name", "Beacon Web"},
         {"movie", root + "beacon/?tmdb={id}"},
         {"tv", root + "beacon/?tmdb={id}&season={s}&episode={e}"}},
        {{"name", "Cobalt Web"},
         {"movie", root + "cobalt/movie-{id}.html"},
         {"tv", root + "cobalt/tv-{id}-s{s}e{e}.html"}},
    };
}

QString DemoPlayerPages::clutter(const QString& base)
{
    // The one arg() call fills %1 in the banner's attribute and in the script's base variable. The
    // click trap covers the page at z-index 2147483646, counts its clicks in __clickTrapHits and
    // opens a pop-up for each. The question comes 600 ms after loading. The timer fires after
    // roughly 1.2, 2.4 and 3.6 s, each time with one pop-up and four scripts: twelve scripts in
    // all, three of them player-core.
    const QString b = esc(base);
    return QStringLiteral(R"HTML(
<ins class="adsbygoogle" style="display:block;position:absolute;left:16px;bottom:16px;width:320px;height:50px;background:#fff3b0;color:#222;z-index:7">Ad &middot; 320&times;50</ins>
<iframe class="banner" src="%1/ads/frame?slot=embed-top" style="position:absolute;right:16px;top:60px;width:300px;height:100px;border:0;z-index:7"></iframe>
<div class="sidebar-ad" style="position:absolute;right:0;top:180px;width:160px;height:300px;background:#ffb3c7;color:#222;z-index:7">Sponsored links</div>
<div class="vast-ad-container" style="position:absolute;left:30%;top:30%;padding:20px;background:#222;color:#fff;z-index:8">Your video will play after this ad</div>
<div class="mgid-wrapper" style="position:absolute;left:16px;top:120px;width:200px;background:#cfe9ff;color:#123;z-index:7">You may also like &middot; 10 tricks</div>
<div style="z-index: 2147483647; position:absolute; right:16px; bottom:90px; padding:10px; background:#7a0026; color:#fff">Allow notifications to continue</div>
<div class="click-trap" style="position:absolute;left:0;top:0;right:0;bottom:0;z-index:2147483646;background:transparent"></div>
<script>
(function () {
  var base = '%1';
  try { alert('Please turn off your ad blocker'); } catch (e) {}
  window.__clickTrapHits = 0;
  var trap = document.querySelector('.click-trap');
  if (trap) trap.addEventListener('click', function () {
    window.__clickTrapHits++;
    window.open(base + '/ads/popup?slot=trap', '_blank');
  });
  window.addEventListener('load', function () {
    setTimeout(function () {
      if (confirm('Continue to the HD server?')) window.__confirmed = true;
    }, 600);
  });
  // after the page has loaded, three rounds of pop-ups and appended scripts
  var names = ['doubleclick-gpt', 'analytics', 'popunder', 'player-core'];
  window.addEventListener('load', function () {
    var round = 0;
    var timer = setInterval(function () {
      window.open(base + '/ads/popup?slot=timer-' + round, '_blank');
      names.forEach(function (name) {
        var s = document.createElement('script');
        s.src = base + '/web-player/lib/' + name + '.js?round=' + round;
        document.body.appendChild(s);
      });
      if (++round >= 3) clearInterval(timer);
    }, 1200);
  });
})();
</script>
)HTML")
        .arg(b);
}

QByteArray DemoPlayerPages::watchPage(const QString& titleText, const QString& frameSource)
{
    // The player's frame is the third one, behind a banner and a blank comments frame, so code
    // that takes the first iframe gets an advertisement. The browser resolves the frame source
    // against this page's own address.
    return QStringLiteral(R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Watch %1 online free</title>
<style>body{background:#101322;color:#eee;font-family:sans-serif;margin:24px}iframe{border:0;background:#000}</style>
</head><body>
<h1>Watch %1</h1>
<iframe class="top-banner" src="/ads/frame?slot=watch-top" width="728" height="90"></iframe>
<p>Streaming in HD. Servers below.</p>
<iframe src="about:blank" class="comments" width="320" height="60"></iframe>
<iframe src="%2" width="960" height="540" allowfullscreen></iframe>
<ul><li>Trailer</li><li>Behind the scenes</li></ul>
</body></html>
)HTML")
        .arg(esc(titleText), esc(frameSource))
        .toUtf8();
}

QByteArray DemoPlayerPages::libraryScript(const QString& name)
{
    // Draws nothing and counts its loads instead, so the three rounds of clutter() leave
    // __playerCoreLoads at 3.
    if (name == "player-core")
        return "window.__playerCoreLoads = (window.__playerCoreLoads || 0) + 1;\n";
    return QStringLiteral("(function(){var d=document.createElement('div');d.className='native-ad';"
                          "d.style.cssText='position:absolute;left:40%;bottom:20px;padding:12px;background:#4dd2ff;"
                          "color:#000;z-index:9';"
                          "d.textContent='Injected by %1';document.body.appendChild(d);})();\n")
        .arg(name)
        .toUtf8();
}
