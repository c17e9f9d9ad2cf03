#include "services/catalogue_key_check.h"

#include "base/error.h"
#include "platform/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace CatalogueKey {

QString problem(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("The key is empty.");
    if (key.size() > maxLength)
        return QStringLiteral("This is not a key: it is %1 characters long (a key has at most %2).")
            .arg(key.size())
            .arg(maxLength);
    for (const QChar c : key) {
        if (c.isSpace())
            return QStringLiteral("A key has no spaces: check what was pasted.");
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return QStringLiteral("A key is made of letters, digits and signs only.");
    }
    return QString();
}

QCoro::Task<Answer> check(QString apiBase, QString key)
{
    Answer answer;
    if (const QString bad = problem(key); !bad.isEmpty()) {
        answer.text = bad;
        co_return answer;
    }
    while (apiBase.endsWith(QLatin1Char('/')))
        apiBase.chop(1);
    QUrl url(apiBase + QStringLiteral("/3/configuration"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api_key"), key);
    query.addQueryItem(QStringLiteral("include_adult"), QStringLiteral("false"));
    url.setQuery(query);
    HttpOptions options;
    options.stallTimeoutMs = 10000;
    options.totalTimeoutMs = 15000;
    options.maxBodyBytes = 1024 * 1024;
    try {
        QCoro::Task<HttpResponse> request = httpGet(url, options);
        const HttpResponse response = co_await request;
        answer.status = response.status;
        const QString message =
            QJsonDocument::fromJson(response.body).object().value(QLatin1String("status_message")).toString();
        if (response.status == 200) {
            answer.works = true;
            answer.text = QStringLiteral("Key works");
        } else if (response.status == 401) {
            answer.text = QStringLiteral("The catalogue refused the key (401)");
        } else {
            answer.text = QStringLiteral("The catalogue answered %1").arg(response.status);
        }
        if (!answer.works && !message.isEmpty())
            answer.text += QStringLiteral(": ") + message.left(200);
    } catch (const std::exception& e) {
        QString text = redactSecrets(errorText(e));
        text.replace(key, QStringLiteral("***"));
        answer.text = QStringLiteral("No connection to the catalogue (") + text + QLatin1Char(')');
    }
    co_return answer;
}

} // namespace CatalogueKey
