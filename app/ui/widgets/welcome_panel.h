#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>

class QPushButton;

// What Home shows while the app has no catalogue key: what the app needs, a button to
// the key field of the settings, and "Try the demo" while the local demo services run
// (they leave a settings file at Settings::demoFilePath() and answer at its address).
class WelcomePanel : public QFrame {
    Q_OBJECT
public:
    explicit WelcomePanel(QWidget* parent = nullptr);

    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* demoButton() const { return m_demo; }

    // Looks for the demo services again; the demo button shows when they answer.
    void lookForDemo();
    // The demo's settings file, when the demo services answer at its address within 2 s.
    static QCoro::Task<QString> demoAtHand();

signals:
    void settingsRequested();
    // "Try the demo": the demo's settings file, for this session.
    void demoRequested(const QString& settingsFile);
    // The look for the demo services ended (tests wait on it).
    void demoLookedFor(bool found);

private:
    QCoro::Task<void> _lookForDemo();
    QPushButton* m_settings = nullptr;
    QPushButton* m_demo = nullptr;
    QString m_demoFile;
};
