#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Clear Key pairs as playlists write them: "kid:key", one or several, separated by commas,
// semicolons or white space. The key id and the key are 16 bytes each, written as 32 hex
// digits (the dashes of a UUID form allowed) or as 22 base64url characters (padding
// optional). Malformed pairs are skipped; a key id given twice keeps its last key.
//
// The one reader of these keys: the M3U playlist keeps the normal form of what it reads,
// and the DASH page is given the normal form only.
namespace ClearKeys {

struct Pair {
    QString kid; // 32 lower-case hex digits
    QString key; // 32 lower-case hex digits
    bool operator==(const Pair&) const = default;
};

// The valid pairs of `text`, in the order their key ids first appear.
QList<Pair> parse(QStringView text);

// The normal form: "kid:key" in lower-case hex, comma-separated; empty when `text` holds
// no valid pair.
QString normalised(QStringView text);

} // namespace ClearKeys
