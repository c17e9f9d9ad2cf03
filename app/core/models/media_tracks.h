#pragma once

#include <QList>
#include <QString>

// One sound or subtitle track of a stream, as the player lists it.
struct MediaTrack {
    enum class Kind { Audio, Subtitle };
    qint64 id = 0; // the player's id of the track (1, 2, ... per kind)
    Kind kind = Kind::Audio;
    QString language; // as the stream names it ("en", "deu"); may be empty
    QString title;    // may be empty
    bool selected = false;

    // What a menu shows: the title, and the language in parentheses when it says more
    // ("Deutsch (deu)"), else the language's name and code ("German (de)"), else the
    // language as it is, else "Track <id>".
    QString label() const;
};

// The tracks of one kind, in the player's order.
QList<MediaTrack> tracksOf(const QList<MediaTrack>& tracks, MediaTrack::Kind kind);
// The id of the track of `kind` after the selected one, around to the first; 0 when there
// is none. Subtitles go on from the last to none (0) and from none to the first.
qint64 nextTrack(const QList<MediaTrack>& tracks, MediaTrack::Kind kind);
// The first track of `kind` in `language` (its language or its title, either case); 0 when
// none is.
qint64 trackInLanguage(const QList<MediaTrack>& tracks, MediaTrack::Kind kind, const QString& language);
