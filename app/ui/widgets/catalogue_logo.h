#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// The catalogue service's logo in the home footer, 14 pixels high, loaded from the
// deployment's logo address: nothing while it loads, the text "TMDB" when it cannot be
// had.
class CatalogueLogo : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Image, Text };

    explicit CatalogueLogo(QWidget* parent = nullptr);
    State state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    QString m_source;
    State m_state = State::Loading;
    QPixmap m_pixmap;
};
