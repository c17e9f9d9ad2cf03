/*
 * Holds the fixed brand table, built on the first call and shared by reference from then on.
 */
#include "models/brand.h"

const QList<Brand>& Brand::all()
{
    // Initialised once, even when threads race to the first call, and the reference stays valid
    // until static objects are destroyed. List order is display order. Rows that leave out the
    // last field get LogoFit::Cover from the struct's default.
    static const QList<Brand> brands = {
        {QStringLiteral("Netflix"), 8, QStringLiteral("assets/icon/netflix.png"), std::nullopt, LogoFit::Contain},
        {QStringLiteral("Prime Video"), 9, QStringLiteral("assets/icon/prime_video.jpg"), std::nullopt},
        {QStringLiteral("Disney+"), 337, QStringLiteral("assets/icon/disney_plus.jpg"), std::nullopt},
        {QStringLiteral("Apple TV+"), 350, QStringLiteral("assets/icon/apple_tv.jpg"), std::nullopt},
        {QStringLiteral("HBO Max"), 1899, QStringLiteral("assets/icon/hbo_max.jpg"), std::nullopt},
        {QStringLiteral("Paramount+"), 531, QStringLiteral("assets/icon/paramount_plus.jpg"), std::nullopt},
        {QStringLiteral("iQIYI"), chineseOriginalsId, QStringLiteral("assets/icon/iqiyi.jpg"),
         QStringLiteral("Chinese")},
        {QStringLiteral("LokLok"), koreanOriginalsId, QStringLiteral("assets/icon/loklok.png"),
         QStringLiteral("Korean")},
        {QStringLiteral("VivaMax"), vivaMaxId, QStringLiteral("assets/icon/vivamax.png"), std::nullopt},
    };
    return brands;
}
