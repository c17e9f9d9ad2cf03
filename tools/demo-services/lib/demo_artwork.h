#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <functional>

class DemoCatalogue;

// Pictures of the demo catalogue, drawn on first request and kept in memory: posters (2:3),
// backdrops (16:9), season posters, episode stills, portraits, channel logos and the
// catalogue's own logo. Every picture is made from the item's id, so it never changes.
class DemoArtwork {
public:
    explicit DemoArtwork(const DemoCatalogue& catalogue);

    // The encoded image for an image-service request such as ("w500", "poster-movie-900011.jpg").
    // Yields an empty array for unknown names or sizes; *mimeType receives the content type.
    QByteArray catalogueImage(const QString& size, const QString& fileName, QByteArray* mimeType);
    // The catalogue service logo shown under "Powered by" (PNG, wide and short).
    QByteArray serviceLogo();
    // A square channel logo (PNG) with the channel's initials.
    QByteArray channelLogo(const QString& key, const QString& channelName);

    // Drawing primitives, public so tests and the benchmarks can look at them directly.
    static QImage drawPoster(int width, int height, quint64 seed, const QString& title, const QString& caption);
    static QImage drawBackdrop(int width, int height, quint64 seed, const QString& title, const QString& caption);
    static QImage drawPortrait(int width, int height, quint64 seed, const QString& name);

private:
    // The bytes kept under key, made on the first request (empty bytes are not kept).
    QByteArray _cached(const QString& key, const std::function<QByteArray()>& make);

    const DemoCatalogue& m_catalogue;
    QCache<QString, QByteArray> m_cache;
};
