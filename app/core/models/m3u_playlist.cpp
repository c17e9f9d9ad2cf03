#include "models/m3u_playlist.h"

#include "models/clear_keys.h"

#include <QSet>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (isSpace(text[begin]) || text[begin] == '\r' || text[begin] == '\n'))
        ++begin;
    while (end > begin && (isSpace(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.sliced(begin, end - begin);
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The line starts with `prefix` (ASCII, lower case), in any case.
bool startsWithNoCase(QByteArrayView line, QByteArrayView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (lower(line[i]) != prefix[i])
            return false;
    }
    return true;
}

QString text(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// What the lines since the last address said about the next channel.
struct Pending {
    bool hasInfo = false;
    QString name;
    QString tvgId;
    QString tvgName;
    QString logo;
    QString group;
    QString extGroup;
    QString userAgent;
    QString referrer;
    QByteArray licenseType;
    QByteArray licenseKey;
};

// Equal texts (the few group names of a playlist) share one copy.
class TextPool {
public:
    QString shared(const QString& value)
    {
        const auto it = m_texts.constFind(value);
        if (it != m_texts.constEnd())
            return *it;
        m_texts.insert(value);
        return value;
    }

private:
    QSet<QString> m_texts;
};

} // namespace

bool M3uPlaylist::isM3u(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    qsizetype i = 0;
    while (i < text.size() && (isSpace(text[i]) || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.sliced(i).startsWith("#EXTM3U");
}

M3uPlaylist::Info M3uPlaylist::parseInfo(QByteArrayView line)
{
    Info info;
    qsizetype i = 0;
    const qsizetype n = line.size();
    // the duration: up to white space or the comma
    while (i < n && !isSpace(line[i]) && line[i] != ',')
        ++i;
    while (i < n) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i >= n)
            break;
        if (line[i] == ',') {
            info.name = text(trimmed(line.sliced(i + 1)));
            break;
        }
        // a key: up to '=', white space or the comma
        const qsizetype keyStart = i;
        while (i < n && line[i] != '=' && line[i] != ',' && !isSpace(line[i]))
            ++i;
        const QByteArrayView key = line.sliced(keyStart, i - keyStart);
        if (i >= n || line[i] != '=')
            continue; // a bare word: nothing to keep
        ++i;          // '='
        QByteArrayView value;
        if (i < n && (line[i] == '"' || line[i] == '\'')) {
            // quoted: up to the same quote; one never closed runs to the end of the line
            const char quote = line[i++];
            const qsizetype valueStart = i;
            while (i < n && line[i] != quote)
                ++i;
            value = line.sliced(valueStart, i - valueStart);
            if (i < n)
                ++i; // the closing quote
        } else {
            const qsizetype valueStart = i;
            while (i < n && line[i] != ',' && !isSpace(line[i]))
                ++i;
            value = line.sliced(valueStart, i - valueStart);
        }
        QByteArray lowerKey = key.toByteArray().toLower();
        info.attributes.append({std::move(lowerKey), text(trimmed(value))});
    }
    return info;
}

QStringList M3uPlaylist::guideUrls(QByteArrayView all)
{
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);
    qsizetype i = 0;
    while (i < all.size() && (isSpace(all[i]) || all[i] == '\r' || all[i] == '\n'))
        ++i;
    qsizetype end = i;
    while (end < all.size() && all[end] != '\n' && all[end] != '\r')
        ++end;
    const QByteArrayView header = all.sliced(i, end - i);
    QStringList urls;
    if (!header.startsWith("#EXTM3U"))
        return urls;
    // key=value words; a value quoted, or up to white space (a list of addresses holds commas)
    const qsizetype n = header.size();
    qsizetype p = 7;
    while (p < n) {
        while (p < n && isSpace(header[p]))
            ++p;
        const qsizetype keyStart = p;
        while (p < n && header[p] != '=' && !isSpace(header[p]))
            ++p;
        const QByteArray key = header.sliced(keyStart, p - keyStart).toByteArray().toLower();
        if (p >= n || header[p] != '=')
            continue;
        ++p;
        QByteArrayView value;
        if (p < n && (header[p] == '"' || header[p] == '\'')) {
            const char quote = header[p++];
            const qsizetype valueStart = p;
            while (p < n && header[p] != quote)
                ++p;
            value = header.sliced(valueStart, p - valueStart);
            if (p < n)
                ++p;
        } else {
            const qsizetype valueStart = p;
            while (p < n && !isSpace(header[p]))
                ++p;
            value = header.sliced(valueStart, p - valueStart);
        }
        if (key != "url-tvg" && key != "x-tvg-url" && key != "tvg-url")
            continue;
        for (const QString& part : text(value).split(u',')) {
            const QString url = part.trimmed();
            const bool web = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                             || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
            if (web && url.indexOf(u'/') + 2 < url.size() && !urls.contains(url))
                urls.append(url);
        }
    }
    return urls;
}

namespace {

// Calls visit(line) for every line that is not empty, trimmed of white space and byte
// order marks; "\r\n", "\n" and a lone "\r" all end one.
template <typename Visit>
void forEachLine(QByteArrayView all, const std::function<void(const char*)>* progress, Visit visit)
{
    const char* p = all.data();
    const char* const end = all.data() + all.size();
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        QByteArrayView line = trimmed(QByteArrayView(p, lineEnd - p));
        // a byte order mark starting a line (playlists joined end to end) is not text
        while (line.startsWith("\xEF\xBB\xBF"))
            line = trimmed(line.sliced(3));
        p = lineEnd < end ? lineEnd + 1 : end;
        if (progress)
            (*progress)(p);
        if (!line.isEmpty())
            visit(line);
    }
}

} // namespace

QList<IPTVChannel> M3uPlaylist::decode(QByteArrayView all, const std::function<void(const char*)>* progress)
{
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);
    // the list is made at its size: grown step by step, a long one would stand twice in
    // memory at its last step
    qsizetype addresses = 0;
    forEachLine(all, progress, [&addresses](QByteArrayView line) { addresses += line[0] != '#'; });
    QList<IPTVChannel> channels;
    channels.reserve(addresses);
    Pending pending;
    TextPool groups;
    forEachLine(all, progress, [&](QByteArrayView line) {
        if (line[0] == '#') {
            if (startsWithNoCase(line, "#extinf:")) {
                const Info info = parseInfo(line.sliced(8));
                pending.hasInfo = true;
                pending.name = info.name;
                pending.tvgId.clear();
                pending.tvgName.clear();
                pending.logo.clear();
                pending.group.clear();
                for (const auto& [key, value] : info.attributes) {
                    if (key == "tvg-id")
                        pending.tvgId = value;
                    else if (key == "tvg-name")
                        pending.tvgName = value;
                    else if (key == "tvg-logo")
                        pending.logo = value;
                    else if (key == "group-title")
                        pending.group = value;
                }
            } else if (startsWithNoCase(line, "#extgrp:")) {
                pending.extGroup = text(trimmed(line.sliced(8)));
            } else if (startsWithNoCase(line, "#extvlcopt:")) {
                const QByteArrayView option = trimmed(line.sliced(11));
                if (startsWithNoCase(option, "http-user-agent="))
                    pending.userAgent = text(trimmed(option.sliced(16)));
                else if (startsWithNoCase(option, "http-referrer="))
                    pending.referrer = text(trimmed(option.sliced(14)));
                else if (startsWithNoCase(option, "http-referer="))
                    pending.referrer = text(trimmed(option.sliced(13)));
            } else if (startsWithNoCase(line, "#kodiprop:")) {
                const QByteArrayView property = trimmed(line.sliced(10));
                if (startsWithNoCase(property, "inputstream.adaptive.license_type="))
                    pending.licenseType = trimmed(property.sliced(34)).toByteArray().toLower();
                else if (startsWithNoCase(property, "inputstream.adaptive.license_key="))
                    pending.licenseKey = trimmed(property.sliced(33)).toByteArray();
            }
            return; // any other line starting with '#' is a comment or a directive not used here
        }

        // an address: the channel the lines before it described
        IPTVChannel channel;
        channel.url = text(line);
        channel.name = !pending.name.isEmpty()      ? pending.name
                       : !pending.tvgName.isEmpty() ? pending.tvgName
                                                    : channel.url;
        channel.tvgId = pending.tvgId;
        channel.tvgName = pending.tvgName;
        channel.logo = pending.logo;
        channel.group = groups.shared(!pending.group.isEmpty()      ? pending.group
                                      : !pending.extGroup.isEmpty() ? pending.extGroup
                                                                    : QStringLiteral("Live TV"));
        channel.userAgent = pending.userAgent;
        channel.referrer = pending.referrer;
        channel.isDrm = !pending.licenseType.isEmpty() || !pending.licenseKey.isEmpty();
        const bool clearKeyType = pending.licenseType.isEmpty() || pending.licenseType == "clearkey"
                                  || pending.licenseType == "org.w3.clearkey";
        if (clearKeyType && !pending.licenseKey.isEmpty()) {
            QString keys = ClearKeys::normalised(text(pending.licenseKey));
            if (!keys.isEmpty())
                channel.license = std::move(keys);
        }
        channels.append(std::move(channel));
        pending = Pending();
    });
    return channels;
}
