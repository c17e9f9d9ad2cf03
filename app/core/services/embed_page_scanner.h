#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The scan of an embed page for its player frame (TMDBService::getEmbedUrl).
namespace tmdb {

// The player frame's address in an HTML page, by the selector rules of the play flow, as
// written in the page. A page larger or deeper than any real embed page is refused
// (Exception).
inline constexpr qint64 embedPageMaxBytes = 4 * 1024 * 1024;
inline constexpr int embedPageMaxDepth = 1024;
std::optional<QString> findEmbedUrl(const QByteArray& html);
// How deep the page's elements nest at most, counted without a tree (an upper bound of
// the parsed tree's depth); counting stops once past stopAt.
int elementDepth(const QByteArray& html, int stopAt);

} // namespace tmdb
