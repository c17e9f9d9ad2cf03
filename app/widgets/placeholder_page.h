#pragma once

#include <QWidget>

// A plain page with a heading and a line of text, for a tab whose screen is not there yet.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& heading, const QString& text, QWidget* parent = nullptr);
};
