#pragma once

#include "models/iptv_channel.h"

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <vector>

// What the live channels screen needs to narrow a channel list quickly: every name
// lower-cased once and laid end to end in one text (so one search runs through all of
// them), every channel's group as a number, and the list of categories. Built once per
// loaded list (off the UI thread for a large one).
class ChannelIndex {
public:
    static const QString allCategory; // "All"

    ChannelIndex() = default;
    explicit ChannelIndex(const QList<IPTVChannel>& channels);

    int size() const { return int(m_groupIds.size()); }
    // "All", then every distinct group (exact, case-sensitive), ascending by plain
    // UTF-16 code unit comparison (upper-case initials before lower-case ones).
    const QStringList& categories() const { return m_categories; }

    // The positions, in list order, of the channels whose lower-cased name contains the
    // lower-cased `query` (not trimmed; empty matches every name) and whose group equals
    // `category` exactly, or all groups when `category` is exactly "All".
    QList<int> filter(const QString& query, const QString& category) const;
    // The same rule applied to the channels at `candidates` only (in their order): a
    // longer query narrows the result of a shorter one it begins with.
    QList<int> filterWithin(const QList<int>& candidates, const QString& query) const;

    // The positions of the channels of `channels` (the list the index was built for) with
    // this address and name, in list order.
    QList<int> find(const QList<IPTVChannel>& channels, const QString& url, const QString& name) const;

private:
    QStringView loweredName(int position) const;

    QString m_names;                       // the lower-cased names, each followed by U+0000
    std::vector<int> m_starts;             // where each name begins in m_names; one more: the end
    std::vector<int> m_groupIds;           // index into m_groups
    QStringList m_groups;                  // distinct groups, in order of first appearance
    QMultiHash<QString, int> m_byUrl;      // address -> positions
    QStringList m_categories{allCategory}; // no list yet: the single category "All"
};
