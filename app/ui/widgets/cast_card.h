#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

// One member of a title's cast: a round portrait (a person icon without one) and the
// name on at most two lines. The card's accessible name is the person's name.
class CastCard : public QWidget {
public:
    static constexpr int cardWidth = 90;
    static constexpr int cardHeight = 160;

    // `person`: "name" and "profile_path" (the portrait, under the image base)
    CastCard(const QJsonObject& person, QWidget* parent);
    QString portraitAddress() const { return m_portrait; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr qreal portraitRadius = 35;

    QString m_name;
    QString m_portrait;
};
