/*
 * Answers what a web page may ask of its host, nearly always with a refusal given at once and
 * without asking the viewer. Requests that the engine sends as signals are answered by the
 * constructor's connections, the others by overridden methods. Denied permissions and refused
 * navigations are also announced by signals; the rest are turned down silently.
 */
#include "engine/player_web_page.h"

#include "engine/web_player_profile.h"

#include <QAuthenticator>
#include <QColor>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

PlayerWebPage::PlayerWebPage(QObject* parent) : QWebEnginePage(WebPlayerProfile::get(), parent)
{
    // The engine's default background is white, which would flash up before a page has painted.
    setBackgroundColor(QColor(0, 0, 0));
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                // The engine keeps the request open until it is answered, so the denial is set
                // before anyone is told of it.
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                emit permissionDenied(origin, feature);
            });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) { request.reject(); });
    // an empty authenticator cancels the request: no credentials go to embed pages
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
}

bool PlayerWebPage::isAllowedScheme(const QString& scheme)
{
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("data"),
                                        QStringLiteral("blob"), QStringLiteral("about")};
    // Lower-casing lets "HTTPS" match for callers that pass a raw string; an empty scheme is not
    // in the list and is refused.
    return allowed.contains(scheme.toLower());
}

QWebEnginePage* PlayerWebPage::createWindow(WebWindowType)
{
    // With no page returned the engine drops the new window, and the page that asked stays as it
    // is.
    return nullptr;
}

bool PlayerWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The check comes before any use of isMainFrame, so embedded frames are held to the same
    // schemes as the page itself.
    if (!isAllowedScheme(url.scheme())) {
        emit navigationRefused(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void PlayerWebPage::javaScriptAlert(const QUrl&, const QString&) {}

bool PlayerWebPage::javaScriptConfirm(const QUrl&, const QString&)
{
    // The script sees the same answer as if the viewer had pressed Cancel.
    return false;
}

bool PlayerWebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

void PlayerWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) {}

QStringList PlayerWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // An empty list counts as a cancelled file dialog.
    return {};
}
