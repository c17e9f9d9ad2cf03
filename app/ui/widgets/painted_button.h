#pragma once

#include <QAbstractButton>

class QPainter;

// A button that paints itself (poster cards, brand tiles, brand chips): it takes the
// keyboard focus by tab and by click, and a click, Space, Enter or Return activates it.
// Focus reached from the keyboard is drawn as an accent ring; a click shows none.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget* parent = nullptr);
    // True while the button holds a focus it got from the keyboard.
    bool showsKeyboardFocus() const { return hasFocus() && m_keyboardFocus; }

protected:
    // Draws the keyboard focus ring around `box` (corner `radius`), when it is shown.
    void paintFocusRing(QPainter& painter, const QRectF& box, qreal radius) const;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};
