#pragma once

#include <QComboBox>
#include <QList>
#include <optional>

// The year filter: "All Time" followed by the given years, in a pill-shaped box with an
// accent arrow. Choosing any entry (also the one shown) reports it. The wheel over the
// closed box chooses nothing: it goes on to the page.
class YearDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit YearDropdown(const QList<int>& years, QWidget* parent = nullptr);

    void setSelectedYear(std::optional<int> year);
    std::optional<int> selectedYear() const;
    // Chooses the entry at `index` as the user would.
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void yearChosen(std::optional<int> year);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
};
