#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The viewer's catalogue API key: what a key may look like, and one request that tells
// whether the catalogue takes it.
namespace CatalogueKey {

// A key longer than this is no key (the catalogue's keys are 32 characters, its tokens a
// few hundred).
inline constexpr int maxLength = 512;
// The most keys the request rotation uses.
inline constexpr int maxKeys = 4;

// Why `key` cannot be a key, for the page; empty when it can.
QString problem(const QString& key);

struct Answer {
    bool works = false;
    int status = 0; // 0: no answer
    QString text;   // "Key works", or what the catalogue (or the network) answered
};
// Asks the catalogue at `apiBase` once, with `key`. Never fails; the key never appears in
// the text.
QCoro::Task<Answer> check(QString apiBase, QString key);

} // namespace CatalogueKey
