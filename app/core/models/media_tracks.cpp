#include "models/media_tracks.h"

#include <QLocale>

QString MediaTrack::label() const
{
    if (!title.isEmpty())
        return language.isEmpty() || title.compare(language, Qt::CaseInsensitive) == 0
                   ? title
                   : title + QStringLiteral(" (") + language + QLatin1Char(')');
    if (!language.isEmpty()) {
        // the language's name where the code is known ("German (de)")
        const QLocale::Language known = QLocale::codeToLanguage(language);
        if (known == QLocale::AnyLanguage || known == QLocale::C)
            return language;
        return QLocale::languageToString(known) + QStringLiteral(" (") + language + QLatin1Char(')');
    }
    return QStringLiteral("Track %1").arg(id);
}

QList<MediaTrack> tracksOf(const QList<MediaTrack>& tracks, MediaTrack::Kind kind)
{
    QList<MediaTrack> out;
    for (const MediaTrack& t : tracks)
        if (t.kind == kind)
            out << t;
    return out;
}

qint64 nextTrack(const QList<MediaTrack>& tracks, MediaTrack::Kind kind)
{
    const QList<MediaTrack> of = tracksOf(tracks, kind);
    if (of.isEmpty())
        return 0;
    qsizetype at = -1;
    for (qsizetype i = 0; i < of.size(); ++i)
        if (of[i].selected)
            at = i;
    if (at + 1 < of.size())
        return of[at + 1].id;
    // past the last: subtitles turn off, sound goes round
    return kind == MediaTrack::Kind::Subtitle ? 0 : of.first().id;
}

qint64 trackInLanguage(const QList<MediaTrack>& tracks, MediaTrack::Kind kind, const QString& language)
{
    if (language.isEmpty())
        return 0;
    for (const MediaTrack& t : tracks)
        if (t.kind == kind
            && (t.language.compare(language, Qt::CaseInsensitive) == 0
                || t.title.compare(language, Qt::CaseInsensitive) == 0))
            return t.id;
    return 0;
}
