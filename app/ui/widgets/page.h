#pragma once

#include <QWidget>

class PageTopBar;
class QVBoxLayout;

// A full page of the app (a tab or a page pushed on the navigator): the app background,
// and, for pages with a top bar, a column holding the bar above the page's body.
class Page : public QWidget {
    Q_OBJECT
public:
    enum class Bar { None, Top };

    Page(const QString& objectName, Bar bar, QWidget* parent = nullptr);

    // The page's top bar (nullptr for a page without one).
    PageTopBar* topBar() const { return m_topBar; }

protected:
    // The column below the top bar (nullptr for a page without a bar, which places its
    // content itself).
    QVBoxLayout* column() const { return m_column; }
    void paintEvent(QPaintEvent*) override;

private:
    PageTopBar* m_topBar = nullptr;
    QVBoxLayout* m_column = nullptr;
};
