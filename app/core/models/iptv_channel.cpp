/*
 * Converts a channel to and from its cached JSON form. Reading goes through the typed readers of
 * JsonFields, so a missing or null field gets a default, while one of the wrong kind throws before
 * any channel is returned. Writing has a single source of keys, the ordered text, from which the
 * object form is parsed back.
 */
#include "models/iptv_channel.h"

#include "models/json_fields.h"
#include "models/json_text_writer.h"

#include <QJsonDocument>

IPTVChannel IPTVChannel::fromJson(const QJsonObject& json)
{
    IPTVChannel c;
    c.name = JsonFields::textOr(json, QLatin1String("name"), QString());
    c.url = JsonFields::textOr(json, QLatin1String("url"), QString());
    c.logo = JsonFields::textOr(json, QLatin1String("logo"), QString());
    // The default applies to a missing or null group only; an empty text stays empty.
    c.group = JsonFields::textOr(json, QLatin1String("group"), QStringLiteral("General"));
    c.isDrm = JsonFields::optionalBoolean(json, QLatin1String("is_drm")).value_or(false);
    // Kept optional, so no license and an empty license remain distinct.
    c.license = JsonFields::optionalText(json, QLatin1String("license"));
    c.userAgent = JsonFields::textOr(json, QLatin1String("user_agent"), QString());
    c.referrer = JsonFields::textOr(json, QLatin1String("referrer"), QString());
    c.tvgId = JsonFields::textOr(json, QLatin1String("tvg_id"), QString());
    c.tvgName = JsonFields::textOr(json, QLatin1String("tvg_name"), QString());
    return c;
}

QJsonObject IPTVChannel::toJson() const
{
    // one list of keys: the object is the ordered text read back
    return QJsonDocument::fromJson(toJsonText()).object();
}

QByteArray IPTVChannel::toJsonText() const
{
    JsonTextWriter w;
    w.beginObject()
        .key("name")
        .text(name)
        .key("url")
        .text(url)
        .key("logo")
        .text(logo)
        .key("group")
        .text(group)
        .key("is_drm")
        .boolean(isDrm)
        .key("license")
        .optionalText(license);
    // From here on a key is left out when its text is empty; reading a missing key gives the same
    // empty text back.
    if (!userAgent.isEmpty())
        w.key("user_agent").text(userAgent);
    if (!referrer.isEmpty())
        w.key("referrer").text(referrer);
    if (!tvgId.isEmpty())
        w.key("tvg_id").text(tvgId);
    if (!tvgName.isEmpty())
        w.key("tvg_name").text(tvgName);
    w.endObject();
    return w.take();
}
