// Catalogue answers: decoding, the safety filter and the mapping to titles never crash,
// and every title kept reads back unchanged from its stored form.
#include "services/tmdb_service.h"
#include "services/catalogue_requests.h"
#include "support/tmdb_test_access.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TMDBService service;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const tmdb::DecodedAnswer decoded = tmdb::decodeAnswer(body);
    if (!decoded.error.isEmpty())
        return 0;
    using Kind = TMDBServiceTestAccess::ResultKind;
    for (Kind kind : {Kind::Films, Kind::Series, Kind::ByMediaType}) {
        QList<Movie> movies;
        try {
            movies = TMDBServiceTestAccess::mapResults(service, decoded.value, kind);
        } catch (const std::exception&) {
            continue; // a wrong shape is an error the caller shows
        }
        for (const Movie& m : movies) {
            const QJsonObject stored = QJsonDocument::fromJson(m.toJsonText()).object();
            if (!(Movie::fromJson(stored, m.isTV) == m))
                std::abort();
        }
    }
    return 0;
}
