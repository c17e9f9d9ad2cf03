#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

// The row of channel category chips, painted as one widget: a playlist may name hundreds
// of groups, and only the chips in view are drawn. Each chip is a small pill with its
// label, filled with the accent colour and a white label when selected, translucent with
// a grey label otherwise. Every chip whose label equals the selected text shows as
// selected, except the "special" chips right after the first one (the viewer's own lists),
// which are selected only as themselves.
//
// It sits in a HorizontalStrip, which scrolls it. A tap on a chip reports it. The row is
// one stop of the Tab key: Left and Right (Home, End) move the focus along the chips,
// Space, Enter or Return chooses the chip in focus, which carries a ring while the
// focus came from the keyboard.
class CategoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipHeight = 32;
    static constexpr int kGap = 8;
    static constexpr int kPadding = 16; // before the first chip and after the last

    explicit CategoryRow(QWidget* parent = nullptr);

    // The chips; the `specials` chips after the first one are selected only by index.
    void setLabels(const QStringList& labels, int specials = 0);
    const QStringList& labels() const { return m_labels; }
    int specialCount() const { return m_specials; }
    bool isSpecial(int index) const { return index >= 1 && index <= m_specials; }
    int count() const { return int(m_labels.size()); }
    // Selects the chips labelled `label` (none of the specials), or, with `special` >= 0,
    // that special chip alone.
    void setSelection(const QString& label, int special = -1);
    bool isSelected(int index) const
    {
        return isSpecial(index) ? index == m_selectedSpecial
                                : m_selectedSpecial < 0 && m_labels.at(index) == m_selected;
    }
    // The chip's rectangle in the row's coordinates.
    QRectF chipRect(int index) const;
    int chipAt(QPoint pos) const;
    // The chip the keyboard is on.
    int focusIndex() const { return m_focus; }
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    // What a tap on chip `index` does, and a move of the keyboard's focus to it (for
    // screen readers, widgets/accessibility.h).
    void chooseChip(int index);
    void focusChip(int index) { moveFocus(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A chip was tapped or chosen from the keyboard.
    void chipClicked(int index, const QString& label);
    // The chip at `rect` should be scrolled into view.
    void visibleRequested(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void moveFocus(int index);

    QStringList m_labels;
    QList<qreal> m_lefts; // each chip's left edge; one more entry: the end of the last chip
    QString m_selected;
    int m_specials = 0;
    int m_selectedSpecial = -1;
    int m_focus = 0;
    int m_pressed = -1;
    bool m_keyboardFocus = false;
};
