#pragma once

#include <QString>

struct IPTVChannel;
struct Movie;
class QWidget;

// What assistive technology (screen readers) sees of the painted widgets. The card grids
// and rows, the hero carousel and the category chip row draw their items themselves, so
// without help a screen reader finds one empty widget; the interfaces installed here
// describe them:
//  - a PaintedGridView (poster grids and rows, the channel grid) is a List whose children
//    are ListItems, one per card;
//  - the programme guide is a List with a ListItem per channel, named with the programme on
//    at the guide's current time (GuideGridView::accessibleItemName);
//  - the hero carousel is a List with a ListItem per page;
//  - the category chip row is a PageTabList with a PageTab per chip (checked: selected);
//  - a brand chip is a checkable Button (checked: selected).
// Items are named as their cards read, are focusable and selectable, focused while they
// are the current one of a focused widget, selected while current, and offer the press
// action (opens them, as a tap does) and the set-focus action (makes them current). A
// move of the current item of a focused widget is reported as a Focus event on the item.
namespace Accessibility {
// Installs the interface factory (once; every painted widget's constructor calls it).
void install();
// Reports item `item` of `widget` as focused, when the widget has the focus and assistive
// technology listens.
void notifyFocus(QWidget* widget, int item);

// A title as its cards show it: the kind ("Movie" or "TV Series", as on a hero card), the
// title, the year (left out when the date is empty) and the rating with one decimal,
// e.g. "Movie, The Title, 2024, rating 7.5".
QString titleText(const Movie& movie);
// A channel: its name and its group (left out when empty), e.g. "News One, News".
QString channelText(const IPTVChannel& channel);
} // namespace Accessibility
