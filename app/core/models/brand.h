#pragma once

#include <QList>
#include <QString>
#include <optional>

// One streaming-provider entry of the fixed brand table.
struct Brand {
    // How the logo fills its tile: covering the area (cropped) or fitted inside it whole.
    enum class LogoFit { Cover, Contain };

    QString name;
    qint64 providerId = 0;
    QString logoUrl; // an asset path ("assets/icon/...") or a full address beginning with "http"
    std::optional<QString> tag;
    LogoFit logoFit = LogoFit::Cover;

    // Marker ids that the catalogue queries turn into other filters.
    static constexpr qint64 chineseOriginalsId = 8888; // original language "zh"
    static constexpr qint64 koreanOriginalsId = 9999;  // original language "ko"
    static constexpr qint64 vivaMaxId = 149142;        // company 149142 / series in "tl"; relaxes the filter

    // The nine brands, in display order.
    static const QList<Brand>& all();
};
