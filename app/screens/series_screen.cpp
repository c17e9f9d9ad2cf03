/*
 * Sets up the shared paged grid for series and sends its load hook through _loadSeries to the
 * base's _loadPage.
 */
#include "screens/series_screen.h"

SeriesScreen::SeriesScreen(QWidget* parent)
    : MoviesScreen(Kind::Series, QStringLiteral("TV Series"), QStringLiteral("popular_tv"), std::nullopt, parent)
{
    setObjectName(QStringLiteral("seriesScreen"));
}

void SeriesScreen::_load(bool refresh)
{
    _loadSeries(refresh);
}

void SeriesScreen::_loadSeries(bool refresh)
{
    _loadPage(refresh);
}
