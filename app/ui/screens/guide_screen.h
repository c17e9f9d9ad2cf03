#pragma once

#include "guide/programme_guide.h"
#include "models/iptv_channel.h"
#include "widgets/page.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class GuideGridView;
class QLabel;
class QPushButton;

// A programme's details over the guide: when it is on (in the viewer's time), its title,
// sub-title, episode, category and description, with "Watch", which plays its channel,
// and "Close" (also Esc).
class ProgrammeDetails : public QDialog {
    Q_OBJECT
public:
    ProgrammeDetails(const IPTVChannel& channel, const GuideProgramme& programme, QWidget* parent = nullptr);

    QPushButton* watchButton() const { return m_watch; }
    // The texts shown, in order (time, title, sub-title, episode and category, description),
    // the empty ones left out.
    QStringList texts() const;

signals:
    void watchRequested();

private:
    QList<QLabel*> m_texts;
    QPushButton* m_watch = nullptr;
};

// The programme guide page, pushed over Live TV: the guide view of the channels it was
// given, opened at now. A programme opened shows its details; their "Watch" plays the
// channel through `watch`. Esc or Back closes the page.
class GuideScreen : public Page {
    Q_OBJECT
public:
    using Watch = std::function<void(const IPTVChannel& channel)>;

    GuideScreen(std::shared_ptr<const ProgrammeGuide> guide, const QList<IPTVChannel>& channels,
                const QList<int>& guideChannels, Watch watch, QWidget* parent = nullptr);

    // Pushes a guide page on the navigator that holds `from` (nullptr without one), with
    // the programme on now in row `row` current.
    static GuideScreen* open(QWidget* from, std::shared_ptr<const ProgrammeGuide> guide,
                             const QList<IPTVChannel>& channels, const QList<int>& guideChannels, Watch watch,
                             int row = 0);

    GuideGridView* view() const { return m_view; }
    // The details open over the page (nullptr: none).
    ProgrammeDetails* details() const { return m_details; }
    // Opens the details of programme `index` of row `row`.
    void openDetails(int row, int index);

private:
    GuideGridView* m_view = nullptr;
    QLabel* m_empty = nullptr;
    Watch m_watch;
    QPointer<ProgrammeDetails> m_details;
};
