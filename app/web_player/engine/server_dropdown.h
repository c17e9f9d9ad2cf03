#pragma once

#include <QComboBox>
#include <QStringList>

// The web player's compact server dropdown: a rounded box with a server icon and the
// chosen name in small bold white text, over a near-black menu. Its items are display
// names in list order; choosing one (also the current one) reports its name.
class ServerDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit ServerDropdown(const QStringList& names, QWidget* parent = nullptr);

    // Shows `name` as the current item (no item when it is not in the list).
    void setCurrentName(const QString& name);
    // Chooses the item at `index` as the viewer would.
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void serverChosen(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;
};
