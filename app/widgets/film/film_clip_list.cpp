/*
 * Shows clips as a column of rows in a scroll area and rebuilds that column when the shown data
 * changes. Each call to set the clips is first compared with the list, mode and reel offer of the
 * last build, and a match leaves the widgets untouched. Otherwise the whole column is emptied and
 * filled again, and each new row's open request is passed on as the list's own signal. The layout
 * keeps one stretch as its last item, which both the emptying and the filling rely on.
 */
#include "film_clip_list.h"

#include <QFrame>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Compares position by position, so the same clips in another order count as a change. A clip
// field that a row starts to show or use has to be added here, or the rows would keep its old
// value.
bool sameClipRows(const QList<CloudClip>& a, const QList<CloudClip>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CloudClip& x = a.at(i);
        const CloudClip& y = b.at(i);
        if (x.id != y.id || x.status != y.status || x.muxPlaybackId != y.muxPlaybackId || x.playNumber != y.playNumber
            || x.unit != y.unit || x.tags != y.tags || x.season != y.season || x.opponent != y.opponent
            || x.teamId != y.teamId || x.gameId != y.gameId) {
            return false;
        }
    }
    return true;
}

QFrame* clipListDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

FilmClipList::FilmClipList(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(u"clips-list"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_column = new QWidget();
    m_layout = new QVBoxLayout(m_column);
    // Room under the last row for a floating button.
    m_layout->setContentsMargins(0, 0, 0, 88);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_column);
}

void FilmClipList::setClips(const QList<CloudClip>& clips, const FilmClipRow::Services& services, const QString& mode)
{
    const bool reels = services.reels != nullptr;
    if (sameClipRows(clips, m_shown) && reels == m_reelsShown && mode == m_mode && m_rows.size() == clips.size()) {
        return;
    }
    m_shown = clips;
    m_reelsShown = reels;
    m_mode = mode;
    m_rows.clear();
    // Rows and dividers share the layout; everything before the closing stretch goes.
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        if (item->widget() != nullptr) {
            // Deletion waits for the event loop because this call may come from a row's own click
            // signal, while that row is still on the call stack. Hiding takes the old row off the
            // screen until then.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (i > 0) {
            // Inserting at count minus one keeps the stretch last. Three clips give row, divider,
            // row, divider, row, stretch.
            m_layout->insertWidget(m_layout->count() - 1, clipListDivider(m_column));
        }
        auto* row = new FilmClipRow(clips, int(i), services, mode, m_column);
        connect(row, &FilmClipRow::openRequested, this, &FilmClipList::openRequested);
        m_layout->insertWidget(m_layout->count() - 1, row);
        m_rows.append(row);
    }
}
