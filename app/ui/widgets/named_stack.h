#pragma once

#include <QStackedWidget>

// A stacked widget whose pages are known by name (an enum whose values count from 0 in
// the order the pages are added) instead of by bare index.
template <typename Name>
class NamedStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    void addPage(Name name, QWidget* page)
    {
        [[maybe_unused]] const int index = addWidget(page);
        Q_ASSERT(index == int(name));
    }
    void showPage(Name name) { setCurrentIndex(int(name)); }
    Name shownPage() const { return Name(currentIndex()); }
    QWidget* page(Name name) const { return widget(int(name)); }
};
