#pragma once

#include <QAbstractButton>
#include <QWidget>

// One of the title bar's buttons: an icon on a background that changes on hover and press.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    TitleBarButton(QString iconName, QColor hover, QColor pressed, QColor iconColor, int iconSize, int width,
                   QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QColor currentBackground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_iconName;
    QColor m_hover;
    QColor m_pressed;
    QColor m_iconColor;
    int m_iconSize;
    int m_width;
    bool m_hovered = false;
};

// The desktop title bar drawn by the app: the drag area with the logo, the Settings and
// About buttons, then minimise, maximise and close.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    explicit TitleBar(QWidget* parent = nullptr);

    TitleBarButton* aboutButton() const { return m_about; }
    TitleBarButton* settingsButton() const { return m_settings; }
    TitleBarButton* minimizeButton() const { return m_minimize; }
    TitleBarButton* maximizeButton() const { return m_maximize; }
    TitleBarButton* closeButton() const { return m_close; }
    // The rectangle of the logo text, in the bar's coordinates.
    QRect logoRect() const;

signals:
    void aboutRequested();
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateMaximizeIcon();
    TitleBarButton* m_about;
    TitleBarButton* m_settings;
    TitleBarButton* m_minimize;
    TitleBarButton* m_maximize;
    TitleBarButton* m_close;
};
