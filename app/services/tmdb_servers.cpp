#include "models/json_fields.h"
#include "base/error.h"
#include "platform/log.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gumbo.h>

namespace {

const char* attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    return a ? a->value : nullptr;
}

// A missing attribute arrives as null and counts as no match. The match is case-sensitive:
// "/Embed/1" does not contain "embed".
bool contains(const char* value, const char* part)
{
    return value && std::strstr(value, part);
}

} // namespace

namespace tmdb {

std::optional<QString> findEmbedUrl(const QByteArray& html)
{
    const std::string text = html.toStdString();
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output)
        throw Exception(QStringLiteral("The page could not be parsed"));

    // walk the elements in document order (pre-order, depth first)
    std::optional<QString> dataSrcMatch;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_IFRAME) {
            // iframe[src*="embed"], iframe[src*="player"]: the first in the document wins
            const char* src = attribute(element, "src");
            if (contains(src, "embed") || contains(src, "player"))
                return QString::fromUtf8(src);
            // iframe[data-src*="embed"] is used only when no frame matches the first group
            const char* dataSrc = attribute(element, "data-src");
            if (!dataSrcMatch && contains(dataSrc, "embed"))
                dataSrcMatch = QString::fromUtf8(dataSrc);
        }
        for (unsigned int i = element.children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    return dataSrcMatch;
}

} // namespace tmdb

QCoro::Task<QList<QVariantMap>> TMDBService::_streamingServers(StatePtr state)
{
    QList<QVariantMap> servers;
    try {
        HttpOptions options = state->requestOptions;
        options.totalTimeoutMs = state->serverListTimeoutMs;
        QCoro::Task<HttpResponse> request = httpGet(QUrl(state->settings.serverListUrl), options);
        const HttpResponse response = co_await request;
        if (response.status != 200)
            co_return servers;
        const QJsonValue value = tmdb::decodeJson(response.body);
        if (!value.isArray())
            throw FormatError(QStringLiteral("The server list must be a JSON list, got %1").arg(JsonFields::kindName(value)));
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isObject())
                throw FormatError(QStringLiteral("A server must be an object, got %1").arg(JsonFields::kindName(element)));
            servers.append(element.toObject().toVariantMap());
        }
        co_return servers;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error fetching streaming servers: ") + state->redact(errorText(e)));
    }
    co_return QList<QVariantMap>();
}

QCoro::Task<std::optional<QString>> TMDBService::_embedUrl(StatePtr state, QString pageUrl)
{
    try {
        QCoro::Task<HttpResponse> request = httpGet(QUrl(pageUrl), state->requestOptions);
        const HttpResponse response = co_await request;
        if (response.status != 200)
            co_return std::nullopt;
        co_return tmdb::findEmbedUrl(response.body);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error getting embed URL: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}
