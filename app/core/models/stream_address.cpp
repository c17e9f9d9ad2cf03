#include "models/stream_address.h"

#include <QHostAddress>
#include <QStringList>

namespace StreamAddress {

namespace {
const QStringList& streamSchemes()
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("rtmpt"), QStringLiteral("rtmpts"), QStringLiteral("rtmpe"), QStringLiteral("rtmpte"),
        QStringLiteral("rtsp"),  QStringLiteral("rtsps"),  QStringLiteral("rtp"),   QStringLiteral("srt"),
        QStringLiteral("udp"),
    };
    return schemes;
}

// The query items of udp and rtp addresses that only shape how the group is received.
const QStringList& receptionOptions()
{
    static const QStringList names = {
        QStringLiteral("buffer_size"), QStringLiteral("fifo_size"), QStringLiteral("overrun_nonfatal"),
        QStringLiteral("pkt_size"),    QStringLiteral("timeout"),   QStringLiteral("sources"),
        QStringLiteral("block"),       QStringLiteral("localaddr"), QStringLiteral("reuse"),
    };
    return names;
}

bool isSchemeChar(QChar c, bool first)
{
    const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    if (first)
        return letter;
    return letter || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
           || c == QLatin1Char('.');
}

// Length of the scheme before "://" at the start of `address`, 0 when there is none.
qsizetype schemeLength(const QString& address)
{
    const qsizetype sep = address.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return 0;
    for (qsizetype i = 0; i < sep; ++i)
        if (!isSchemeChar(address.at(i), i == 0))
            return 0;
    return sep;
}

// The host of the part after "://": before the path, query or fragment, after any user
// information, without the port; an IPv6 address without its brackets.
QString hostOf(QStringView rest)
{
    qsizetype end = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QStringView authority = rest.first(end);
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.sliced(at + 1);
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : authority.sliced(1, close - 1).toString();
    }
    if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0)
        authority = authority.first(colon);
    return authority.toString();
}

bool isMulticast(const QString& host)
{
    const QHostAddress address(host);
    if (address.isNull())
        return false; // a name: what it resolves to is not known here
    return address.isMulticast();
}

// The query items after the first "?" (to the end: the stream libraries read options up
// to the end of the address), as lower-case names and values.
QList<std::pair<QString, QString>> queryItems(const QString& address)
{
    QList<std::pair<QString, QString>> items;
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return items;
    const QString query = address.sliced(mark + 1);
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? item : item.first(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : item.sliced(eq + 1).trimmed().toLower();
        items.append({name, value});
    }
    return items;
}
} // namespace

QString Refusal::text() const
{
    QString out = QStringLiteral("This address cannot be played: ")
                  + (scheme.isEmpty() ? QStringLiteral("no scheme") : scheme);
    if (!reason.isEmpty())
        out += QStringLiteral(" (") + reason + QLatin1Char(')');
    return out;
}

bool isStreamScheme(const QString& lowerCaseScheme)
{
    return streamSchemes().contains(lowerCaseScheme);
}

QString schemeOf(const QString& address)
{
    return address.first(schemeLength(address)).toLower();
}

QString normalized(const QString& address)
{
    const qsizetype length = schemeLength(address);
    return address.first(length).toLower() + address.sliced(length);
}

std::optional<Refusal> refusal(const QString& address)
{
    const qsizetype length = schemeLength(address);
    const QString scheme = address.first(length).toLower();
    if (length == 0 || !isStreamScheme(scheme))
        return Refusal{scheme, QString()};
    const QString host = hostOf(QStringView(address).sliced(length + 3));
    if (host.isEmpty())
        return Refusal{scheme, QStringLiteral("it names no host")};
    const bool datagram = scheme == QLatin1String("udp") || scheme == QLatin1String("rtp");
    if (datagram && !isMulticast(host))
        return Refusal{scheme, QStringLiteral("only multicast groups are received")};
    for (const auto& [name, value] : queryItems(address)) {
        if (name == QLatin1String("listen") || name == QLatin1String("listen_timeout")
            || (name == QLatin1String("mode") && scheme == QLatin1String("srt") && value != QLatin1String("caller")))
            return Refusal{scheme, QStringLiteral("it asks to listen for connections")};
        if (datagram && !receptionOptions().contains(name))
            return Refusal{scheme, QStringLiteral("it sets options of the socket")};
    }
    return std::nullopt;
}

} // namespace StreamAddress
