#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// Arrow keys between the controls of a page: Left/Right along a row (brand tiles, chips,
// cards, buttons), Up/Down to the nearest control of the row above or below. The control
// that holds the focus keeps the keys it uses itself (text fields, dropdowns, a card view
// that can still move within itself, the web player); the others pass the focus on to the
// nearest focusable control in that direction, show it with the focus ring and scroll
// every scroll area around it so that it is in view.
//
// Enter and Return press the focused button, as Space does (outside dialogs, where they
// belong to the default button).
//
// One instance watches the whole application (install()).
class FocusNavigation : public QObject {
    Q_OBJECT
public:
    static void install();

    // The control the focus would move to from `from` for an arrow `key` (nullptr: none).
    static QWidget* neighbour(QWidget* from, Qt::Key key);
    // Moves the focus to `target` as the keyboard does and scrolls it into view.
    static void focusFromKeyboard(QWidget* target, QRect fromGlobal);
    // True for controls that use the arrow keys themselves.
    static bool keepsArrows(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
