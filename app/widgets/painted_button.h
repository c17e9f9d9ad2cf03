#pragma once

#include <QAbstractButton>

// A button that paints itself (poster cards, brand tiles, brand chips): it takes the
// keyboard focus by tab and by click, and a click, Space, Enter or Return activates it.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
