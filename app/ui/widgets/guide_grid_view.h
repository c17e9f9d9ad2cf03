#pragma once

#include "models/iptv_channel.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStaticText>

#include <memory>
#include <utility>

class ProgrammeGuide;

// The programme guide as a painted, virtualised grid: channels down (a fixed column at the
// left with each channel's logo and name), time across (a fixed ruler at the top with a
// mark each half hour), and each channel's programmes as rounded blocks as long as they
// last. Only what lies in view is painted: the rows in view, and in each only the
// programmes that overlap the times in view (found by binary search), so a guide of any
// number of channels and programmes costs a screenful. A vertical line marks now; the
// part of a programme already run is dimmed, past programmes are dimmed whole, and the
// current programme is drawn highlighted (with the focus ring while the view has the
// focus).
//
// Geometry: a row is kRowHeight high; a minute is kPixelsPerMinute wide. The time at the
// left edge of the programme area (right of the channel column, below the ruler) is
// leftTime(); the view opens with the half hour that holds now at that edge.
//
// Keyboard: Left/Right move the current programme along its channel, Up/Down to the
// programme of the channel above or below that is on at the current time (the time is
// kept across such moves: the start of the programme last reached by Left/Right, or now),
// Page Up/Down by a viewful of channels, Home back to now (the programme on in the
// current channel, the view at now); Enter, Return or Space open the current programme
// (programmeActivated). A click on a programme makes it current and opens it. The wheel
// scrolls the channels; Shift with the wheel, or a sideways wheel, scrolls in time.
class GuideGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kChannelColumn = 232;
    static constexpr int kRulerHeight = 40;
    static constexpr int kRowHeight = 64;
    static constexpr qreal kPixelsPerMinute = 6; // half an hour is 180 pixels
    static constexpr qreal kBlockGap = 3;        // around each block
    static constexpr qreal kRadius = 8;

    explicit GuideGridView(QWidget* parent = nullptr);
    ~GuideGridView() override;

    // Shows `channels` (one row each, in order) with their programmes: `guideChannels` holds
    // each one's channel of `guide` (-1: none). Opens at now, on the first channel.
    void setContent(std::shared_ptr<const ProgrammeGuide> guide, const QList<IPTVChannel>& channels,
                    const QList<int>& guideChannels);
    int rowCount() const { return int(m_channels.size()); }
    const IPTVChannel& channelAt(int row) const { return m_channels.at(row); }
    int guideChannelAt(int row) const { return m_guideChannels.value(row, -1); }
    const ProgrammeGuide* guide() const { return m_guide.get(); }

    // Geometry, in viewport coordinates at the current scroll position.
    // The area the programmes are painted in (right of the channels, below the ruler).
    QRectF programmeArea() const;
    // The block of programme `index` of row `row` (before the gaps are taken off).
    QRectF programmeRect(int row, int index) const;
    // Row `row` across the whole width (channel cell and programmes).
    QRectF rowRect(int row) const;
    qreal xOfTime(qint64 utcSecs) const;
    qint64 timeAtX(qreal x) const;
    // The time at the left edge of the programme area.
    qint64 leftTime() const { return timeAtX(programmeArea().left()); }
    // The rows that intersect the programme area: [first, last], empty when first > last.
    std::pair<int, int> visibleRows() const;
    // The programme under a viewport point: (row, index), or (-1, -1).
    std::pair<int, int> programmeAt(QPoint viewportPos) const;

    // The current programme: its row, its index in that row's channel (-1: the row has
    // none), and the time Up/Down keep.
    int currentRow() const { return m_row; }
    int currentProgramme() const { return m_index; }
    qint64 currentTime() const { return m_anchor; }
    // Makes the programme current (and scrolls it into view); `index` -1: the one on at
    // the current time in that row.
    void setCurrent(int row, int index = -1);
    // Home: the view at now, and the programme on now in the current row current.
    void goToNow();
    // Opens the current programme of `row` (a screen reader's press).
    void activateRow(int row);

    // The programme blocks the last paint drew (for the tests of what is painted).
    int paintedBlocks() const { return m_paintedBlocks; }
    // What assistive technology reads for row `row`: the channel and the programme on at
    // the current time, e.g. "News One, Evening News, 18:00 – 19:30".
    QString accessibleItemName(int row) const;

signals:
    void currentChanged(int row, int index);
    // A programme was opened (Enter, Return, Space, a click).
    void programmeActivated(int row, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

private:
    // The programme of `row` on at `utcSecs`, else the next one, else the last (-1: none).
    int pick(int row, qint64 utcSecs) const;
    void updateScrollRanges();
    // Scrolls so that the current programme is in view.
    void ensureCurrentVisible();
    // Scrolls so that `utcSecs`'s half hour is at the left edge.
    void scrollToTime(qint64 utcSecs);
    void moveTo(int row, int index, qint64 anchor);
    qreal contentXOf(qint64 utcSecs) const;
    void paintBlock(QPainter& p, const QRectF& area, int row, int index, qint64 now);
    void paintRuler(QPainter& p, qint64 now);
    void paintChannels(QPainter& p);
    // A time as the ruler and the blocks write it, from the texts kept for this minute.
    QString timeText(qint64 utcSecs);
    // Drops the kept texts when the minute has changed since they were made (the texts in
    // local time follow a change of time zone within a minute), or when `always`.
    void dropTextsIfOld(qint64 now, bool always = false);

    std::shared_ptr<const ProgrammeGuide> m_guide;
    QList<IPTVChannel> m_channels;
    QList<int> m_guideChannels;
    qint64 m_origin = 0; // the time at the left of the content
    qint64 m_end = 0;    // the time at its right
    int m_row = -1;
    int m_index = -1;
    qint64 m_anchor = 0;
    std::pair<int, int> m_pressed{-1, -1};
    std::pair<int, int> m_hovered{-1, -1};
    int m_paintedBlocks = 0;
    bool m_revealPending = false; // the first size that shows a row scrolls to the current programme again
    // Laid-out texts kept across frames (laying text out is most of a frame's cost): per
    // programme block its title and times, elided to the whole pixels of width they had;
    // the channels' names; and the times written out. Dropped with new content and at each new minute.
    struct BlockText {
        int width = -1;
        QStaticText title;
        QStaticText time;
    };
    QHash<quint64, BlockText> m_blockTexts;
    QHash<qint64, QString> m_timeTexts;
    QHash<int, QStaticText> m_nameTexts; // per row, the channel's name
    qint64 m_textsMinute = -1;
};
