#pragma once

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>
#include <app/render/cut_timeline_layout.h>

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

// The strip under the game film: a block per visible cut, a diamond per annotation and the red
// playhead, in collapsed time over the whole width (cut_timeline_layout.h has the numbers). It
// keeps no state of its own beyond what the screen sets. The whole strip takes the pointer, also
// between blocks: a tap jumps to an annotation near it, else plays the cut under it, else seeks;
// a horizontal drag seeks on every move. While the strip shows no film, taps and drags do nothing.
class CutTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 44;

    struct Callbacks {
        // An annotation's raw time.
        std::function<void(double rawSec)> onMarkerTap;
        // An index into cuts().
        std::function<void(qsizetype index)> onPlayCut;
        // Each move of a sideways drag, and a tap on bare strip.
        std::function<void(double rawSec)> onSeek;
        // A drag that sought has let go (after its last onSeek).
        std::function<void()> onScrubEnd;
    };

    explicit CutTimeline(Callbacks callbacks, QWidget* parent = nullptr);

    // Everything the strip shows, set together by the screen on each change.
    void setContent(QList<double> markerTimes, QList<FilmCut> cuts, qsizetype selectedIndex, CollapsedTimeline timeline);
    void setPositionSec(double positionSec);

    const QList<double>& markerTimes() const { return m_markerTimes; }
    const QList<FilmCut>& cuts() const { return m_cuts; }
    double positionSec() const { return m_positionSec; }
    qsizetype selectedIndex() const { return m_selectedIndex; }
    const CollapsedTimeline& timeline() const { return m_timeline; }
    // The strip as laid out at the widget's width.
    CutTimelineLayout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Callbacks m_callbacks;
    QList<double> m_markerTimes;
    QList<FilmCut> m_cuts;
    double m_positionSec = 0.0;
    qsizetype m_selectedIndex = -1;
    CollapsedTimeline m_timeline{{}, 0.0};
    // The strip without its playhead at the current size, content and colours; made on the first
    // paint after a change, so that a playback tick repaints only the playhead over it.
    QImage m_body;
    // What m_body was painted from.
    CutTimelineLayout m_bodyLayout;
    QRectF m_paintedPlayhead;
    bool m_pressed = false;
    bool m_dragging = false;
    // The drag under way has sought at least once.
    bool m_dragSought = false;
    QPointF m_pressPosition;
};
