#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The twelve arguments of the web player pages (PlayerScreen, TitlePlayerScreen).
// `url`, `title`, `hasNext`, `hasPrevious` and `isTV` always have a value; the others may
// be absent (an empty action is no action).
struct PlayerArgs {
    QString url;                               // the address to load
    QString title;                             // the text of the top bar
    std::function<void()> onNext;              // run by the next-episode button
    std::function<void()> onPrevious;          // run by the previous-episode button
    bool hasNext = false;                      // show the next-episode button
    bool hasPrevious = false;                  // show the previous-episode button
    std::optional<QList<QVariantMap>> servers; // server records offered in the dropdown
    std::optional<QString> selectedServer;     // display name of the server `url` came from
    std::optional<qint64> tmdbId;              // catalogue id, to refill templates
    bool isTV = false;                         // "tv" template (true) or "movie" template
    std::optional<int> season;                 // season of `url` (series only)
    std::optional<int> episode;                // episode of `url` (series only)
};
