#include "models/live_player_choice.h"

#include "models/stream_address.h"

#include <QLatin1String>

namespace LivePlayerChoice {

bool isNativeOnlyAddress(const QString& lowered)
{
    // the native player's stream schemes other than the web's own
    const QString scheme = StreamAddress::schemeOf(lowered);
    if (StreamAddress::isStreamScheme(scheme) && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return true;
    // a transport stream file: the path (after the host, before any query or fragment)
    // ends in ".ts"
    qsizetype start = 0;
    if (const qsizetype scheme = lowered.indexOf(QLatin1String("://")); scheme >= 0) {
        start = lowered.indexOf(QLatin1Char('/'), scheme + 3);
        if (start < 0)
            return false; // a host alone
    }
    qsizetype end = lowered.size();
    for (QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = lowered.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return end > start && QStringView(lowered).mid(start, end - start).endsWith(QLatin1String(".ts"));
}

Player choose(const IPTVChannel& channel)
{
    const QString u = channel.url.trimmed().toLower();
    if (channel.isDrm)
        return Player::Web;
    if (channel.license && !channel.license->isEmpty())
        return Player::Web;
    if (u.contains(QLatin1String(".mpd")))
        return Player::Web;
    if (u.contains(QLatin1String("mediatype=dash")))
        return Player::Web;
    if (u.contains(QLatin1String("type=dash")))
        return Player::Web;
    if (u.contains(QLatin1String(".m3u8")))
        return Player::Native;
    if (isNativeOnlyAddress(u))
        return Player::Native;
    return Player::Web;
}

} // namespace LivePlayerChoice
