#pragma once

#include "services/tmdb_service.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

// The catalogue's requests and answers: the address of a request, the decoding of an
// answer, and the key a list page is kept under in memory.
namespace tmdb {

// how many API keys a request goes through before it fails
inline constexpr int keyCount = 4;

// The address of a catalogue request: under "/3" of the API base, with the current key and
// "include_adult=false" first (a parameter of the same name in `params` replaces theirs),
// every name and value fully percent-encoded.
QUrl requestUrl(const TMDBService::State& state, const QString& path, const QueryParams& params);

// A catalogue answer decoded (off the UI thread): a "results" list longer than any page
// the app asks for is cut to its first maxResults entries.
inline constexpr qsizetype maxResults = 500;
struct DecodedAnswer {
    QJsonValue value;
    QString error;         // the FormatError's message when the body is not JSON
    qsizetype dropped = 0; // results left out past the first maxResults
};
DecodedAnswer decodeAnswer(const QByteArray& body);

// The memory cache key of one page of a list.
QString listKey(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year);
// "total_pages" of a catalogue answer (0 when absent or not a number)
int totalPagesOf(const QJsonValue& answer);

} // namespace tmdb
