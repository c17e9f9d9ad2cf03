#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

// The viewer's catalogue API keys, kept as secrets: in the system's credential store
// (Secret Service, Credential Manager, Keychain) through QtKeychain, or, where no store
// answers (a bare server, the tests), in a file of the user's config folder that only the
// user may read (mode 0600). Keys are never logged or shown whole (masked()).
class SecretStore {
public:
    enum class Where { Nowhere, System, File };

    struct Result {
        bool ok = true;
        QStringList keys;
        Where where = Where::Nowhere;
        QString message; // for the page: where the keys are, or why they could not be kept
    };

    // Reads the stored keys: from the system store, else from the fallback file.
    static QCoro::Task<Result> loadKeys();
    // Replaces the stored keys (an empty list removes them): in the system store when it
    // answers (the fallback file is then removed), else in the fallback file.
    static QCoro::Task<Result> saveKeys(QStringList keys);

    // Where the last load or save found the store (Nowhere before the first).
    static Where lastWhere();
    static QString fallbackFilePath();
    // How long the system store may take to answer before the file is used.
    static void setTimeoutMs(int ms);
    // "••••abcd": the last four characters only.
    static QString masked(const QString& key);
    // The text the page shows for where the keys are kept.
    static QString whereText(Where where);

    // The load at start: begun by the entry point (the window is made meanwhile), its keys
    // put in use (Settings::setStoredApiKeys) when they come. Whoever needs the keys first
    // awaits waitForStartupLoad(); without a load begun it returns at once.
    static void beginStartupLoad();
    static bool startupLoadPending();
    static QCoro::Task<void> waitForStartupLoad(int timeoutMs = 10000);
};

// Tells that the load at start has ended.
class SecretStoreEvents : public QObject {
    Q_OBJECT
public:
    static SecretStoreEvents* instance();
signals:
    void startupLoadEnded();

private:
    using QObject::QObject;
};
