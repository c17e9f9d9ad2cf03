#pragma once

#include <QDialog>

// The standard about dialog of the app: icon, name, version and copyright, the
// publisher and contact lines, and the buttons to view licences and to close.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    // Opens the dialog over `parent` without a nested event loop (it deletes itself
    // when closed) and returns it.
    static AboutDialog* present(QWidget* parent);
    // The icon drawn size x size and clipped to a circle.
    static QPixmap roundIcon(int size, qreal devicePixelRatio = 1.0);
    // Opens the list of component licences over the dialog, the same way.
    void showLicenses();
};
