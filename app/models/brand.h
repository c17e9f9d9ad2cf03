#pragma once

#include <QList>
#include <QString>
#include <optional>

// One streaming-provider entry of the fixed brand table.
struct Brand {
    QString name;
    qint64 providerId = 0;
    QString logoUrl; // an asset path ("assets/icon/...") or a full address beginning with "http"
    std::optional<QString> tag;

    // Marker ids that the catalogue queries turn into other filters.
    static constexpr qint64 chineseOriginalsId = 8888;  // original language "zh"
    static constexpr qint64 koreanOriginalsId = 9999;   // original language "ko"
    static constexpr qint64 vivaMaxId = 149142;         // company 149142 / series in "tl"; relaxes the filter

    // The nine brands, in display order.
    static const QList<Brand>& all();
};
