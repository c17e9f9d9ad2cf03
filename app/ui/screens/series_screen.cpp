/*
 * Sets up the shared paged grid for popular TV series and passes each load to _loadPage.
 */
#include "screens/series_screen.h"

SeriesScreen::SeriesScreen(QWidget* parent)
    : MoviesScreen(Kind::Series, QStringLiteral("TV Series"), Category::PopularTV, std::nullopt, parent)
{
}

void SeriesScreen::_load(bool refresh)
{
    _loadSeries(refresh);
}

void SeriesScreen::_loadSeries(bool refresh)
{
    _loadPage(refresh);
}
