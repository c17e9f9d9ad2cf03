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

    // The nine brands, in display order.
    static const QList<Brand>& all();
};
