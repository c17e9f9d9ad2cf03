/*
 * Builds an XMLTV document as text and streams it to a plain device, a gzip device or both. What a
 * programme shows is picked from fixed tables by index arithmetic, without random numbers, so the
 * same channels, time and count give the same text. DemoGuide::write() gathers text in a buffer
 * and hands it in pieces to a Sink, which writes it as it is and passes it through zlib. Sink
 * remembers a failure, and its finish() has to follow the last write, or the gzip output lacks its
 * end.
 */
#include "demo_guide.h"

#include <QByteArray>
#include <QIODevice>

#include <zlib.h>

#include <array>
#include <cstring>

namespace {

// What a kind of channel shows: its programmes' lengths (minutes, picked in turn), titles,
// sub-titles, descriptions and category.
struct Kind {
    const char* group;
    // The array sizes are repeated as the divisors 4, 8, 6 and 4 in DemoGuide::write(), so a new
    // size has to be changed there too. A row with fewer strings than its array leaves null
    // pointers at the end, which write() would dereference.
    std::array<int, 4> minutes;
    std::array<const char*, 8> titles;
    std::array<const char*, 6> subTitles; // empty: the programme has none
    std::array<const char*, 4> descriptions;
    const char* category;
    bool episodes; // series with season and episode numbers
};

// The row with the empty group has to stay last: kindOf() returns the last row for a group that no
// row names.
const Kind kKinds[] = {
    {"News",
     {30, 30, 60, 30},
     {"Morning Briefing", "World Desk", "The Midday Report", "Markets Today", "Evening Bulletin", "Night Edition",
      "Weather Watch", "Inside Politics"},
     {"", "Headlines and analysis", "", "Special report", "", "Live from the capital"},
     {"The latest national and international news, with weather and travel.",
      "Correspondents around the world report on the stories of the day.",
      "Interviews and analysis of the day's political events, with viewers' questions.",
      "Company results, currencies and what moved the markets today."},
     "News",
     false},
    {"Sports",
     {120, 90, 60, 30},
     {"Live Football: Premier Match", "Racing Weekly", "Tennis Highlights", "Goal Rush", "Cycling: Mountain Stage",
      "Basketball Tonight", "Sports Desk", "Classic Matches"},
     {"Harbor City v Ridgeford", "Round 14", "Quarter-finals", "", "Stage 9: Col de Lune", ""},
     {"Full live coverage with build-up, the whole match and reaction from the ground.",
      "Every goal, every save and every talking point of the weekend.",
      "The best of the day's action, with interviews and expert analysis.",
      "A look back at a match that became a legend, introduced by those who played it."},
     "Sports",
     false},
    {"Kids",
     {15, 30, 15, 30},
     {"Tiny Explorers", "The Paper Fleet", "Robo & Pip", "Story Hour", "Moon Garden", "Captain Crayon",
      "Puzzle Pals", "The Busy Barn"},
     {"The Lost Kite", "Rainy Day Rescue", "A Present for Pip", "The Big Race", "Night of the Comet",
      "Upside-Down Day"},
     {"Animated adventures for young viewers about friendship and curiosity.",
      "The friends build something new and learn that mistakes help.",
      "A gentle story told with songs, puppets and a lot of giggles.",
      "A puzzle a day: counting, colours and shapes with the whole gang."},
     "Children",
     true},
    {"Movies",
     {120, 105, 135, 95},
     {"The Last Lighthouse", "Midnight on Canal Street", "Paper Moons", "The Quiet Valley", "Salt & Smoke",
      "Northbound", "A Winter Promise", "The Glass Orchard"},
     {"", "", "", "", "", ""},
     {"A keeper on a remote island finds a message that changes everything. Drama, 2019.",
      "A jazz pianist and a detective cross paths on the longest night of the year. Thriller, 2021.",
      "Two strangers share a train compartment across a continent. Romance, 2017.",
      "A family returns to the farm it left thirty years ago. Drama, 2022."},
     "Movie",
     false},
    {"Music",
     {60, 60, 30, 120},
     {"Top 40 Countdown", "Live Session", "Late Night Jazz", "Chart Rewind", "Acoustic Hour", "Festival Live",
      "Video Mix", "New Releases"},
     {"", "Recorded at the Harbour Hall", "", "The 1990s", "", "Main stage"},
     {"The week's biggest songs counted down, with the stories behind them.",
      "A full concert recorded in front of a small audience.",
      "Smooth sounds for the small hours, introduced by our resident host.",
      "Non-stop music videos, old favourites and brand-new tracks."},
     "Music",
     false},
    {"Documentary",
     {60, 60, 45, 90},
     {"Deep Blue Worlds", "The Ancient Roads", "Machines That Built Us", "Wild Frontiers", "Secrets of the Archive",
      "Planet Under Ice", "Cities of Tomorrow", "The Great Migrations"},
     {"Coral Cities", "The Salt Route", "Steam and Steel", "The High Plains", "Letters from 1914",
      "The Frozen North"},
     {"A journey to places few have seen, filmed over three years.",
      "Historians follow the traces of a forgotten trade route.",
      "How inventions of the last two centuries shaped the way we live.",
      "Animals of the wild and the people who study and protect them."},
     "Documentary",
     true},
    {"Lifestyle",
     {30, 60, 30, 30},
     {"Orchard Kitchen", "Home in a Weekend", "Coast to Coast", "Garden Hour", "The Weekend Market",
      "Bake It Simple", "Small Spaces", "Taste of the Road"},
     {"Autumn Soups", "The Attic Room", "The Northern Isles", "Winter Bulbs", "Cheese and Bread", "Sourdough"},
     {"Seasonal recipes from fresh produce, cooked in real time.",
      "A tired room becomes a new favourite with a small budget.",
      "A travel series to towns off the usual routes, and the people who live there.",
      "Practical tips for the garden, whatever its size."},
     "Lifestyle",
     true},
    {"",
     {30, 60, 30, 60},
     {"Regional News", "Community Voices", "Local Sport Round-up", "Town Hall Live", "Market Day", "Our Valley",
      "Weather and Travel", "Evening Magazine"},
     {"", "", "", "", "", ""},
     {"News and stories from the region, with the weather for the week ahead.",
      "People of the region talk about what matters to them.",
      "Results and highlights from local clubs and schools.",
      "The council's open meeting, with questions from residents."},
     "News",
     false},
};

const Kind& kindOf(const QString& group)
{
    for (const Kind& k : kKinds)
        if (group == QLatin1String(k.group))
            return k;
    return kKinds[std::size(kKinds) - 1];
}

// Works byte by byte on UTF-8: the bytes of a multi-byte character are 0x80 or above and so never
// match a case here. The double quote is replaced because the text also goes into attributes.
void appendEscaped(QByteArray& out, const QByteArray& text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

void appendEscaped(QByteArray& out, const char* text)
{
    // Wraps the text without copying it, so its bytes have to live until the call returns.
    appendEscaped(out, QByteArray::fromRawData(text, qsizetype(std::strlen(text))));
}

// Sends the text to the plain file and through zlib to the gzip file.
class Sink {
public:
    Sink(QIODevice* plain, QIODevice* gzip) : m_plain(plain), m_gzip(gzip)
    {
        // gzip framing (15 + 16); the fastest level: a large guide is made at a request
        if (m_gzip && deflateInit2(&m_z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            m_ok = false;
        m_out.resize(256 * 1024);
    }
    // Frees zlib's state even when finish() was not reached. After a failed deflateInit2() the
    // state is null and deflateEnd() just returns an error.
    ~Sink()
    {
        if (m_gzip)
            deflateEnd(&m_z);
    }
    // Z_NO_FLUSH lets zlib hold data back, so the gzip device may lag behind the plain one until
    // finish().
    void write(const QByteArray& text) { _write(text.constData(), text.size(), Z_NO_FLUSH); }
    bool finish()
    {
        // Brings no new input: zlib gives out what it still holds, then the gzip trailer.
        _write(nullptr, 0, Z_FINISH);
        return m_ok;
    }

private:
    void _write(const char* data, qsizetype size, int flush)
    {
        // After a failure nothing more is written to either device, and finish() reports it.
        if (!m_ok)
            return;
        if (m_plain && size > 0 && m_plain->write(data, size) != size)
            m_ok = false;
        if (!m_gzip)
            return;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        // zlib counts input in 32 bits, so a single piece has to stay below 4 GiB.
        m_z.avail_in = uInt(size);
        int result = Z_OK;
        // A full output buffer means zlib may have more to give, so it is emptied and deflate()
        // runs again. Input that compresses to 300 KiB in one call takes two rounds, 262144 bytes
        // and then 45056. With Z_FINISH the rounds go on until Z_STREAM_END.
        do {
            m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_z.avail_out = uInt(m_out.size());
            result = deflate(&m_z, flush);
            const qsizetype made = m_out.size() - qsizetype(m_z.avail_out);
            if (made > 0 && m_gzip->write(m_out.constData(), made) != made)
                m_ok = false;
        } while (m_ok && (m_z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END)) && result != Z_STREAM_ERROR);
        // Z_BUF_ERROR is not a failure: it comes when the round before filled the buffer exactly
        // and nothing was left to do.
        if (result == Z_STREAM_ERROR)
            m_ok = false;
    }

    QIODevice* m_plain;
    QIODevice* m_gzip;
    // Zeroed, so zlib finds null allocator fields and uses its own allocation functions.
    z_stream m_z{};
    QByteArray m_out;
    bool m_ok = true;
};

// Needs n from 0 to 99: 7 gives "07", while 100 would give a colon as the first character.
void appendTwo(QByteArray& out, int n)
{
    out += char('0' + n / 10);
    out += char('0' + n % 10);
}

} // namespace

// Splits the shifted time into days and seconds of the day, then turns the days into a date with
// integer arithmetic on years that begin on 1 March. For utcSecs 0, local is 3600, era 4, doe
// 135080, yoe 369, doy 306 and mp 10, which gives "19700101010000 +0100".
QByteArray DemoGuide::timeText(qint64 utcSecs)
{
    // the civil date of the local time at the offset (days from 1970-01-01, proleptic Gregorian)
    const qint64 local = utcSecs + kOffsetSecs;
    // Rounds down for times before 1970 as well: local -1 gives day -1 and second 86399, where
    // plain division would give day 0 and a negative second.
    qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const qint64 secs = local - days * 86400;
    // Counts from 1 March of year 0 instead. With March first, the leap day is the last day of its
    // year and does not shift the months.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    // Takes out the leap days before dividing by 365, which leaves a year from 0 to 399 within the
    // 400-year era of 146097 days.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days together, which gives the month without a table: 0
    // is March, 11 is February.
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    QByteArray out = QByteArray::number(year);
    appendTwo(out, month);
    appendTwo(out, day);
    appendTwo(out, int(secs / 3600));
    appendTwo(out, int(secs / 60 % 60));
    appendTwo(out, int(secs % 60));
    const int offsetMinutes = kOffsetSecs / 60;
    out += offsetMinutes < 0 ? " -" : " +";
    appendTwo(out, std::abs(offsetMinutes) / 60);
    appendTwo(out, std::abs(offsetMinutes) % 60);
    return out;
}

bool DemoGuide::write(const QList<Channel>& channels, qint64 now, qint64 programmeCount, QIODevice* plain,
                      QIODevice* gzip)
{
    Sink sink(plain, gzip);
    QByteArray out;
    out.reserve(512 * 1024);
    // Called after a complete channel or programme entry, so the buffer passes the limit by one
    // entry at most.
    auto flushIfFull = [&] {
        if (out.size() >= 256 * 1024) {
            sink.write(out);
            out.clear();
        }
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"veldo-demo-services\" source-info-name=\"VELDO+ demo guide\">\n";
    // The XMLTV format wants the channel entries ahead of the programmes, hence two passes over
    // the list.
    for (const Channel& c : channels) {
        out += "  <channel id=\"";
        appendEscaped(out, c.id.toUtf8());
        out += "\">\n    <display-name lang=\"en\">";
        appendEscaped(out, c.name.toUtf8());
        out += "</display-name>\n";
        if (!c.logo.isEmpty()) {
            out += "    <icon src=\"";
            appendEscaped(out, c.logo.toUtf8());
            out += "\"/>\n";
        }
        out += "  </channel>\n";
        flushIfFull();
    }

    // the window starts on the hour, so schedules look like a broadcaster's
    const qint64 from = (now - kBehindSecs) / 3600 * 3600;
    // Unlike the start, the end is not rounded. For now = 100000 the window runs from 75600 to
    // 704800.
    const qint64 to = now + kAheadSecs;
    const qint64 channelTotal = channels.size();
    for (qint64 ci = 0; ci < channelTotal; ++ci) {
        const Channel& c = channels.at(ci);
        const Kind& kind = kindOf(c.group);
        const QByteArray id = [&] {
            QByteArray e;
            appendEscaped(e, c.id.toUtf8());
            return e;
        }();
        // this channel's share of a chosen count, and the length that spreads it over the window
        qint64 count = -1;
        qint64 step = 0;
        if (programmeCount >= 0) {
            // The first channels take the remainder, one each: 10 programmes over 4 channels are
            // shared out as 3, 3, 2 and 2.
            count = programmeCount / std::max<qint64>(1, channelTotal) + (ci < programmeCount % std::max<qint64>(1, channelTotal) ? 1 : 0);
            // Also keeps the division below from dividing by zero.
            if (count == 0)
                continue;
            // A programme lasts at least a minute, so a large count runs past the window's end:
            // 20000 programmes in 629200 seconds would get 31 seconds each and get 60 instead.
            step = std::max<qint64>(60, (to - from) / count);
        }
        qint64 start = from;
        // Without a count the window's end stops the loop, and the last programme may reach beyond
        // it; with a count just the number matters.
        for (qint64 n = 0; count < 0 ? start < to : n < count; ++n) {
            const qint64 pick = ci * 7 + n; // channels differ, and so do neighbouring slots
            const qint64 length = count < 0 ? qint64(kind.minutes[size_t(pick % 4)]) * 60 : step;
            const qint64 stop = start + length;
            const char* title = kind.titles[size_t(pick % 8)];
            // A title comes back after 8 slots, while the sub-titles move on every 3 slots and
            // repeat after 18, so the same title meets different sub-titles. The description
            // depends on pick % 8 alone, so a title keeps its description.
            const char* subTitle = kind.subTitles[size_t((pick / 3) % 6)];
            const char* description = kind.descriptions[size_t((pick / 2) % 4)];
            out += "  <programme start=\"" + timeText(start) + "\" stop=\"" + timeText(stop) + "\" channel=\"" + id
                   + "\">\n    <title lang=\"en\">";
            appendEscaped(out, title);
            out += "</title>\n";
            if (*subTitle) {
                out += "    <sub-title lang=\"en\">";
                appendEscaped(out, subTitle);
                out += "</sub-title>\n";
            }
            out += "    <desc lang=\"en\">";
            appendEscaped(out, description);
            out += "</desc>\n    <category lang=\"en\">";
            appendEscaped(out, kind.category);
            out += "</category>\n";
            if (kind.episodes) {
                // a season of 12 episodes a title, counted from the channel's own start
                const qint64 episode = (n / 8) % 12;
                // The season moves on after 96 slots, 8 titles with 12 episodes, and starts over
                // after five seasons. Slot 100 has season 1 and episode 0 here.
                const qint64 season = (n / 96) % 5;
                out += "    <episode-num system=\"xmltv_ns\">" + QByteArray::number(season) + '.'
                       + QByteArray::number(episode) + ".</episode-num>\n";
                // The xmltv_ns form counts from zero and the on-screen form from one, so slot 100
                // is "1.0." above and "S02E01" here.
                out += "    <episode-num system=\"onscreen\">S" + QByteArray::number(season + 1).rightJustified(2, '0')
                       + 'E' + QByteArray::number(episode + 1).rightJustified(2, '0') + "</episode-num>\n";
            }
            out += "  </programme>\n";
            flushIfFull();
            start = stop;
        }
    }
    out += "</tv>\n";
    sink.write(out);
    return sink.finish();
}
