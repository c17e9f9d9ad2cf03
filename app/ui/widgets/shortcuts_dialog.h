#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// The list of the app's keyboard shortcuts, grouped by where they work (browsing, the
// title player, the Live TV channels and guide, the Live TV players). Opened by F1 and
// from the about dialog.
class ShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString group; // "Everywhere", "Browsing", "Live TV channels", "TV guide", "Title player",
                       // "Live TV player"
        QString keys;  // as written on the keys: "Ctrl+F, /"
        QString action;
    };
    // Every shortcut, in the order shown.
    static QList<Entry> entries();

    explicit ShortcutsDialog(QWidget* parent = nullptr);
    // Opens the dialog over `parent` without a nested event loop (it deletes itself when
    // closed); an open one is brought forward instead of a second one.
    static ShortcutsDialog* present(QWidget* parent);
};
