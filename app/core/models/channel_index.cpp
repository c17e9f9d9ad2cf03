#include "models/channel_index.h"

#include <QHash>

#include <algorithm>
#include <numeric>

const QString ChannelIndex::allCategory = QStringLiteral("All");

ChannelIndex::ChannelIndex(const QList<IPTVChannel>& channels)
{
    qsizetype total = 0;
    for (const IPTVChannel& channel : channels)
        total += channel.name.size() + 1;
    m_names.reserve(total);
    m_starts.reserve(size_t(channels.size()) + 1);
    m_groupIds.reserve(size_t(channels.size()));
    m_byUrl.reserve(channels.size());
    QHash<QString, int> ids;
    for (const IPTVChannel& channel : channels) {
        m_byUrl.insert(channel.url, int(m_groupIds.size()));
        m_starts.push_back(int(m_names.size()));
        m_names += channel.name.toLower();
        m_names += QChar(0);
        auto it = ids.constFind(channel.group);
        if (it == ids.constEnd()) {
            it = ids.insert(channel.group, int(m_groups.size()));
            m_groups << channel.group;
        }
        m_groupIds.push_back(it.value());
    }
    m_starts.push_back(int(m_names.size()));
    QStringList sorted = m_groups;
    // QString's operator< compares UTF-16 code units, as plain character-code ordering asks
    std::sort(sorted.begin(), sorted.end());
    m_categories += sorted;
}

QStringView ChannelIndex::loweredName(int position) const
{
    const int start = m_starts[size_t(position)];
    return QStringView(m_names).mid(start, m_starts[size_t(position) + 1] - start - 1);
}

QList<int> ChannelIndex::filter(const QString& query, const QString& category) const
{
    const QString lowered = query.toLower();
    const int n = size();
    QList<int> out;
    if (category != allCategory) {
        // one group: the names of its channels one by one
        const int groupId = int(m_groups.indexOf(category));
        if (groupId < 0)
            return out; // no channel is in that group
        for (int i = 0; i < n; ++i)
            if (m_groupIds[size_t(i)] == groupId && loweredName(i).contains(lowered))
                out.append(i);
        return out;
    }
    if (lowered.isEmpty()) {
        out.resize(n);
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    // every group: one search through all the names end to end; a match that runs over
    // the end of a name belongs to none and the search goes on after its start
    const QStringView all(m_names);
    const qsizetype length = lowered.size();
    int position = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = all.indexOf(lowered, from);
        if (at < 0)
            break;
        // the name holding the match's start (matches come in increasing order)
        while (m_starts[size_t(position) + 1] <= at)
            ++position;
        const qsizetype nameEnd = m_starts[size_t(position) + 1] - 1; // at its terminator
        if (at + length <= nameEnd) {
            out.append(position);
            from = m_starts[size_t(position) + 1]; // on to the next name
        } else {
            from = at + 1;
        }
    }
    return out;
}

QList<int> ChannelIndex::filterWithin(const QList<int>& candidates, const QString& query) const
{
    const QString lowered = query.toLower();
    if (lowered.isEmpty())
        return candidates;
    QList<int> out;
    for (int position : candidates)
        if (loweredName(position).contains(lowered))
            out.append(position);
    return out;
}

QList<int> ChannelIndex::find(const QList<IPTVChannel>& channels, const QString& url, const QString& name) const
{
    QList<int> out;
    for (auto it = m_byUrl.constFind(url); it != m_byUrl.constEnd() && it.key() == url; ++it)
        if (it.value() < channels.size() && channels.at(it.value()).name == name)
            out.append(it.value());
    std::sort(out.begin(), out.end());
    return out;
}
