#pragma once

#include "widgets/painted_button.h"

// A channel category chip: a small pill with its label, filled with the accent colour
// and a white label when selected, translucent with a grey label otherwise.
//
// A row of chips is one stop of the Tab key (the row's "roving" chip); Left and Right
// move the focus along the row and Space, Enter or Return chooses the chip in focus.
class CategoryChip : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit CategoryChip(const QString& label, QWidget* parent = nullptr);

    QString label() const { return text(); }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Makes this chip the row's stop of the Tab key (the others take the focus only by
    // click or by the arrows).
    void makeTabStop();

    QSize sizeHint() const override;

signals:
    // Left (-1) or Right (+1) was pressed on the chip.
    void stepRequested(int delta);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_selected = false;
};
