#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/time_span.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CutEditor;
class FilmPlaybackSession;
class GameCutList;

// How trimming a play shows on the film, for the trim sheet and the trim keys: moving an end plays
// the last second up to it and stops there, moving the start pauses on it. Opening the sheet stops
// playback; closing it (or the tags sheet) brings the downs up to date; a key's trim whose write
// failed goes back to the range as stored. The writes are the cut editor's; nothing here happens
// without a player.
class CutTrimPlayback : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        FilmPlaybackSession* session = nullptr;
        CutEditor* editor = nullptr;
        GameCutList* list = nullptr;
        std::function<double()> durationSec;
        std::function<bool()> isShown;
    };

    CutTrimPlayback(Dependencies dependencies, QObject* parent = nullptr);

    // A press of a trim key on the selected cut: the range to show (preview()), or none when the
    // press changes nothing or there is no player.
    std::optional<TimeSpan> trimSelected(double startDelta, double endDelta);
    // Shows a range being trimmed: the end's last second playing up to it, or the start paused.
    void preview(TimeSpan range, bool endMoved);
    // The trim sheet opens: playback stops; false without a player.
    bool beginSheet();
    void previewStart(double start);
    void previewEnd(double start, double end) { preview(TimeSpan{start, end}, true); }
    // The sheet's save of the stored cut `cutId` (awaited by the sheet, which shows a failure).
    QCoro::Task<void> save(QString cutId, double start, double end);
    void sheetClosed();
    void tagsSheetClosed();
    // A key's trim could not be written: back to the start as stored.
    void backToStored(const QString& cutId);

private:
    bool hasPlayer() const;

    Dependencies m_dependencies;
};
