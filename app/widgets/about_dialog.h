#pragma once

#include <QDialog>

// The standard about dialog of the app: icon, name, version and copyright, the
// publisher and contact lines, and the buttons to view licences and to close.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    // The icon drawn size x size and clipped to a circle.
    static QPixmap roundIcon(int size, qreal devicePixelRatio = 1.0);
    void showLicenses();
};
