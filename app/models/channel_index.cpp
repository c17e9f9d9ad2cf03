/*
 * Prepares lower-cased names and a small number per group once, so that each filter call compares
 * integers and searches ready text. Results are positions in the channel list given to the
 * constructor, in its order, and are meaningful only with that same list.
 */
#include "models/channel_index.h"

#include <QHash>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>

const QString ChannelIndex::allCategory = QStringLiteral("All");

ChannelIndex::ChannelIndex(const QList<IPTVChannel>& channels)
{
    m_loweredNames.reserve(size_t(channels.size()));
    m_groupIds.reserve(size_t(channels.size()));
    QHash<QString, int> ids;
    for (const IPTVChannel& channel : channels) {
        m_loweredNames.push_back(channel.name.toLower());
        // Groups are numbered by first appearance: News, Sport, News gives 0, 1, 0.
        auto it = ids.constFind(channel.group);
        if (it == ids.constEnd()) {
            it = ids.insert(channel.group, int(m_groups.size()));
            m_groups << channel.group;
        }
        m_groupIds.push_back(it.value());
    }
    // A copy is sorted, because a group's number is its position in m_groups and reordering that
    // would break the stored ids.
    QStringList sorted = m_groups;
    // QString's operator< compares UTF-16 code units, as plain character-code ordering asks
    std::sort(sorted.begin(), sorted.end());
    m_categories += sorted;
}

QList<int> ChannelIndex::filter(const QString& query, const QString& category) const
{
    const QString lowered = query.toLower();
    const bool anyGroup = category == allCategory;
    const int groupId = anyGroup ? -1 : int(m_groups.indexOf(category));
    QList<int> out;
    if (!anyGroup && groupId < 0)
        return out; // no channel is in that group
    const int n = size();
    // Nothing to narrow down: every position from 0 to n-1, without searching.
    if (lowered.isEmpty() && anyGroup) {
        out.resize(n);
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    // one searcher for every name: the query's skip table is built once
    const QStringMatcher matcher(lowered, Qt::CaseSensitive);
    for (int i = 0; i < n; ++i) {
        if (!anyGroup && m_groupIds[size_t(i)] != groupId)
            continue;
        if (lowered.isEmpty() || matcher.indexIn(m_loweredNames[size_t(i)]) >= 0)
            out.append(i);
    }
    return out;
}
