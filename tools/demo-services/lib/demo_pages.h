#pragma once

#include <QByteArray>
#include <QString>

// The HTML pages of the demo services: embed players of the made-up streaming servers, an
// ordinary watch page that embeds one of them, the cloud-drive preview and the about page.
class DemoPages {
public:
    struct EmbedRequest {
        QString server; // display name of the server the page pretends to be
        bool isTV = false;
        qint64 id = 0;
        int season = 0;
        int episode = 0;
        QString titleText; // title of the catalogue entry, empty when the id is unknown
        QString posterUrl; // shown before the video starts, may be empty
        QString videoUrl;  // the clip to play
        QString videoType; // "video/mp4" or "video/webm"
        bool videoAvailable = true;
    };

    static QByteArray embedPage(const QString& base, const EmbedRequest& r);
    // A page that carries the player in an inline frame, in "src" or (lazy) in "data-src".
    static QByteArray watchPage(const QString& titleText, const QString& embedUrl, bool lazyFrame);
    static QByteArray drivePreview(const QString& fileId, const QString& videoUrl, bool videoAvailable);
    static QByteArray adPage(const QString& slot);
    static QByteArray adScript();
    static QByteArray aboutPage(const QString& base);
};
