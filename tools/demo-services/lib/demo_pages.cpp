/*
 * Builds the demo's HTML pages and one advertising script as finished UTF-8 bytes, without asking
 * the catalogue or the media itself. The functions that take values escape the texts with esc()
 * and fill the place markers of a literal template; no state is kept between calls. The embed page
 * leans on the server's other answers: its script opens /ads/popup on the first click and loads
 * /ads/tracker.js, which is adScript(), after one second. The watch page merely frames an embed
 * address handed to it.
 */
#include "demo_pages.h"

namespace {

// Escapes the angle brackets, the ampersand and the double quote, so a text can stand in an
// element or a double-quoted attribute; single quotes pass through unchanged.
QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// Shared by embedPage() and drivePreview(). Its percent signs do not disturb the templates,
// because arg() with several arguments fills the place markers in one pass and does not look at
// inserted text again.
const char* kStyle = R"CSS(
  html,body{margin:0;height:100%;background:#0b0d17;color:#e8eaf2;font-family:system-ui,sans-serif}
  header{padding:10px 16px;background:#151828;display:flex;gap:12px;align-items:baseline}
  header b{color:#00ff88;font-size:18px} header span{opacity:.7;font-size:13px}
  .stage{position:relative;width:100%;height:calc(100% - 44px);background:#000}
  video{width:100%;height:100%;background:#000;display:block}
  .play-overlay{position:absolute;left:50%;top:50%;width:96px;height:96px;margin:-48px 0 0 -48px;border-radius:50%;
    background:rgba(0,255,136,.85);color:#0b0d17;font-size:44px;line-height:96px;text-align:center;cursor:pointer}
  .note{position:absolute;left:0;right:0;top:40%;text-align:center;opacity:.8}
)CSS";

} // namespace

// The stacking matters to whoever drives this page: .overlay-ad covers the viewport at z-index
// 2147483647, so a click lands on it and not on the play button until that element is gone. The
// document listener runs in the capture phase, so the first click opens the pop-up before its
// target sees the click, and then removes itself.
QByteArray DemoPages::embedPage(const QString& base, const EmbedRequest& r)
{
    const QString what = r.isTV ? QStringLiteral("S%1 · E%2").arg(r.season).arg(r.episode) : QStringLiteral("Film");
    const QString title = r.titleText.isEmpty() ? QStringLiteral("Unknown title") : r.titleText;
    // Twelve arguments fill %1 to %12 in order, and an argument added in the middle shifts the
    // later numbers. Of %10 and %11 exactly one is filled: the source element when the clip is
    // available, the note otherwise.
    QString html =
        QStringLiteral(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>%1 · %2</title>
<style>%3
  .ad-unit{position:absolute;right:16px;bottom:72px;width:300px;padding:14px;background:#ffe14d;color:#222;font-weight:bold;z-index:5}
  #container-8812{position:absolute;left:16px;top:60px;padding:10px 14px;background:#ff4d8d;color:#fff;z-index:5}
  .overlay-ad{z-index:2147483647;background:rgba(10,10,10,.82);display:flex;align-items:center;justify-content:center;font-size:28px;color:#fff}
</style></head>
<body data-server="%1" data-kind="%4" data-id="%5" data-season="%6" data-episode="%7">
<header><b>%1</b><span class="title">%2</span><span class="what">%8</span><span class="tmdb">id %5</span></header>
<div class="stage">
  <video id="player" controls loop playsinline preload="metadata" muted %9>%10</video>
  <div class="play-overlay" id="play-button" title="Play">&#9654;</div>
  %11
  <div class="ad-unit">Sponsored · Win a weekend cruise! Click here</div>
  <div id="container-8812">Hot deals near you</div>
  <a class="promo-link" href="%12/ads/click?slot=embed">Claim your prize</a>
  <div class="overlay-ad" style="position: fixed; inset: 0px;">Advertisement · closes in 30 s</div>
</div>
<script>
(function(){
  var v=document.getElementById('player'), o=document.getElementById('play-button');
  o.addEventListener('click',function(){ o.style.display='none'; v.play().catch(function(){}); });
  document.addEventListener('click',function once(){
    document.removeEventListener('click',once,true);
    window.open('%12/ads/popup','_blank');
  },true);
  setTimeout(function(){ var s=document.createElement('script'); s.src='%12/ads/tracker.js'; document.body.appendChild(s); },1000);
})();
</script>
</body></html>
)")
            .arg(esc(r.server), esc(title), QString::fromLatin1(kStyle), QString::fromLatin1(r.isTV ? "tv" : "movie"),
                 QString::number(r.id), QString::number(r.season), QString::number(r.episode), esc(what),
                 r.posterUrl.isEmpty() ? QString() : "poster=\"" + esc(r.posterUrl) + "\"",
                 r.videoAvailable ? "<source src=\"" + esc(r.videoUrl) + "\" type=\"" + esc(r.videoType) + "\">"
                                  : QString(),
                 r.videoAvailable
                     ? QString()
                     : "<div class=\"note\">The test clip is not available (ffmpeg missing or still working).</div>",
                 esc(base));
    return html.toUtf8();
}

QByteArray DemoPages::watchPage(const QString& titleText, const QString& embedUrl, bool lazyFrame)
{
    // The lazy form has no src, so the frame stays blank until something copies data-src into it.
    const QString frame = lazyFrame ? "<iframe class=\"lazy\" data-src=\"" + esc(embedUrl)
                                          + "\" width=\"960\" height=\"540\" allowfullscreen></iframe>"
                                    : "<iframe src=\"" + esc(embedUrl)
                                          + "\" width=\"960\" height=\"540\" allowfullscreen></iframe>";
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Watch %1</title>
<style>body{background:#101322;color:#eee;font-family:sans-serif;margin:24px}iframe{border:0;background:#000}</style>
</head><body>
<h1>Watch %1</h1>
<p>Streaming in HD. Recommended for you below.</p>
<iframe src="about:blank" class="comments" width="320" height="60"></iframe>
%2
<ul><li>Trailer</li><li>Behind the scenes</li></ul>
</body></html>
)")
        .arg(esc(titleText), frame)
        .toUtf8();
}

QByteArray DemoPages::drivePreview(const QString& fileId, const QString& videoUrl, bool videoAvailable)
{
    // autoplay is paired with muted because browsers commonly refuse to start a video with sound
    // before the user has acted.
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>%1 - Preview</title><style>%2</style></head>
<body><header><b>Drive preview</b><span class="file">%1</span></header>
<div class="stage"><video id="player" controls loop playsinline autoplay muted>%3</video>%4</div>
</body></html>
)")
        .arg(esc(fileId), QString::fromLatin1(kStyle),
             videoAvailable ? "<source src=\"" + esc(videoUrl) + "\" type=\"video/mp4\">" : QString(),
             videoAvailable ? QString() : "<div class=\"note\">The test clip is not available.</div>")
        .toUtf8();
}

QByteArray DemoPages::adPage(const QString& slot)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Advertisement</title></head>"
               "<body style=\"background:#ffe14d;font:32px sans-serif\"><p>Advertisement (%1)</p></body></html>")
        .arg(esc(slot))
        .toUtf8();
}

QByteArray DemoPages::adScript()
{
    // Adds its box as soon as it runs, so including the script twice gives two boxes.
    return "(function(){var d=document.createElement('div');d.className='ad-box';"
           "d.style.cssText='position:absolute;left:16px;bottom:16px;padding:12px;background:#4dd2ff;color:#000;z-"
           "index:6';"
           "d.textContent='Injected ad';document.body.appendChild(d);})();\n";
}

QByteArray DemoPages::aboutPage(const QString& base)
{
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>VELDO+ demo</title></head>
<body style="background:#0f111d;color:#eee;font-family:sans-serif;margin:32px">
<h1 style="color:#00ff88">VELDO+</h1>
<p>These are the local demo services: a made-up catalogue, live channels and players served from %1.</p>
</body></html>
)")
        .arg(esc(base))
        .toUtf8();
}
