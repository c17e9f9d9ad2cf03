#pragma once

#include <QStringList>

// The words of the content filter (TMDBService::_isSafe).
namespace tmdb {

// The fixed words of the content filter (lower case).
struct FilterWords {
    QStringList always;   // blocked in every list
    QStringList brand;    // the brand's own name; allowed in the brand's own lists
    QStringList last;     // the last entry of the main list, after the performer names
    QStringList regional; // searched in the title and overview of regional titles only
};
const FilterWords& filterWords();

} // namespace tmdb
