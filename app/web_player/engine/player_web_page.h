#pragma once

#include <QUrl>
#include <QWebEnginePage>

// A page of the web player profile in the safe form for untrusted embed pages: it opens
// no windows, denies every permission request (camera, microphone, location,
// notifications, screen capture, pointer lock), refuses navigations to schemes other than
// http, https, data, blob and about, shows no JavaScript dialogs, picks no local files,
// answers no credential requests and keeps the pages' console messages out of the log.
// Its background is opaque black.
class PlayerWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PlayerWebPage(QObject* parent = nullptr);

    // True for the schemes a page of the player may navigate to.
    static bool isAllowedScheme(const QString& scheme);

signals:
    void permissionDenied(const QUrl& securityOrigin, QWebEnginePage::Feature feature);
    void navigationRefused(const QUrl& url);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
};
