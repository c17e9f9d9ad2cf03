#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The transparent bar at the top of a page: the back action (shown when the page was
// pushed onto the navigator), a title (text or any widget) and trailing buttons.
class PageTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit PageTopBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Puts `widget` in place of the title text (it stretches over the free width).
    void setTitleWidget(QWidget* widget);
    void addTrailing(QWidget* widget);
    QToolButton* backButton() const { return m_back; }

    // A round, flat icon button in the bar's style.
    static QToolButton* iconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);
    // True when `widget` lies in a page pushed over the navigator's base page.
    static bool isInPushedPage(const QWidget* widget);

signals:
    void backPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* m_layout;
    QToolButton* m_back;
    QLabel* m_title;
    QWidget* m_titleWidget = nullptr;
};
