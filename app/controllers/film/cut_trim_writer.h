#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/time_span.h>

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The keyboard's trims of cuts. A held arrow key repeats faster than a write comes back through
// the cuts stream, so each press works on the range pending for its cut (the last one pressed),
// not on the stored one, and the presses of one cut never write at once: one write is in flight,
// and when it ends the latest range is written after it, if it differs. Ranges are written as the
// trim sheet writes them, each end rounded to the millisecond.
//
// A pending range is forgotten once its writes have settled and the cuts stream has delivered a
// value after them (which then holds them), or at once when a write fails.
class CutTrimWriter : public QObject {
    Q_OBJECT
public:
    // Writes one range of one cut; a failure is thrown.
    using Write = std::function<QCoro::Task<void>(QString cutId, TimeSpan range)>;

    explicit CutTrimWriter(Write write, QObject* parent = nullptr);
    ~CutTrimWriter() override;

    // One press: trimRange of the cut's pending range (else its stored one) with the deltas,
    // rounded to the millisecond. Answers the new range, written as soon as nothing else of the
    // cut is in flight; nothing when the press changes nothing (held by the 0.5 s minimum or the
    // film's bounds).
    std::optional<TimeSpan> press(const FilmCut& stored, double durationSec, double startDelta, double endDelta);
    // The cuts stream delivered: settled ranges are now stored. A write whose range the stream
    // brought before the write was acknowledged is done once acknowledged.
    void cutsDelivered(const QList<FilmCut>& cuts);
    std::optional<TimeSpan> pending(const QString& cutId) const;
    bool isWriting() const;
    int writesStarted() const { return m_writesStarted; }

signals:
    // Every press of the cut is written.
    void settled(const QString& cutId);
    // A write failed; the cut's pending range is dropped (the stored range holds).
    void failed(const QString& cutId, const QString& error);

private:
    struct Entry {
        TimeSpan range;
        std::optional<TimeSpan> inFlight;
        // The cut's range as the stream last brought it.
        std::optional<TimeSpan> delivered;
        bool settled = false;
    };

    void writeNext(const QString& cutId);
    QCoro::Task<void> runWrite(QString cutId, TimeSpan range);

    Write m_write;
    QHash<QString, Entry> m_entries;
    int m_writesStarted = 0;
};
