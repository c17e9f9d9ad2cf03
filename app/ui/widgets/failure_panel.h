#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What a player shows when it cannot show its picture: on black, centred, an error sign in
// the accent colour, a bold heading, an optional message that wraps, and a row of buttons:
// "Retry" (when offered, outlined) and "Go Back" (filled). The children are named after
// `name` ("<name>", "<name>Icon", "<name>Heading", "<name>Message", "<name>Retry") and the
// Go Back button after `goBackName`, so each player keeps the names its callers look for.
// Heading and message are plain text (they carry outside text: never read as markup).
class FailurePanel : public QWidget {
    Q_OBJECT
public:
    FailurePanel(const QString& name, const QString& goBackName, const QString& heading, QWidget* parent);

    void setHeading(const QString& heading);
    // An empty message hides the message line.
    void setMessage(const QString& message);
    void setRetryOffered(bool offered);

    QPushButton* retryButton() const { return m_retry; }
    QPushButton* goBackButton() const { return m_goBack; }

signals:
    void retryClicked();
    void goBackClicked();

private:
    QLabel* m_heading;
    QLabel* m_message;
    QPushButton* m_retry;
    QPushButton* m_goBack;
};
