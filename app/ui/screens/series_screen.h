#pragma once

#include "screens/movies_screen.h"

// The "Series" tab: the paged grid of popular series, filtered by year and by brand.
class SeriesScreen : public MoviesScreen {
    Q_OBJECT
public:
    explicit SeriesScreen(QWidget* parent = nullptr);

protected:
    void _load(bool refresh) override;

private:
    void _loadSeries(bool refresh = false);
};
