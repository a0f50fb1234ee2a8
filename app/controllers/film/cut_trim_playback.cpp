/*
 * Turns trim edits into playback: a range from the trim keys or the sheet becomes stop, halt, seek
 * and play calls on the session, while computing and writing ranges is left to the cut editor. The
 * stop point lives in the session and outlasts a preview, so the paths that open the sheet, show a
 * start or close the sheet clear it.
 */
#include "cut_trim_playback.h"

#include <app/controllers/film/cut_editor.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/game_cut_list.h>

#include <algorithm>
#include <utility>

CutTrimPlayback::CutTrimPlayback(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

bool CutTrimPlayback::hasPlayer() const
{
    return m_dependencies.session->player() != nullptr;
}

std::optional<TimeSpan> CutTrimPlayback::trimSelected(double startDelta, double endDelta)
{
    const std::optional<FilmCut> cut = m_dependencies.list->selectedCut();
    if (!cut || !hasPlayer()) {
        return std::nullopt;
    }
    return m_dependencies.editor->trimKey(*cut, m_dependencies.durationSec(), startDelta, endDelta);
}

void CutTrimPlayback::preview(TimeSpan range, bool endMoved)
{
    if (!hasPlayer()) {
        return;
    }
    FilmPlaybackSession* session = m_dependencies.session;
    if (endMoved) {
        session->setStop(range.end);
        // For a range of 12.0 to 20.0 this seeks to 19.0. For 12.0 to 12.5 the result would be
        // 11.5, before the play begins, so the start at 12.0 is taken.
        session->seekTo(std::max(range.start, range.end - 1.0));
        session->play();
    } else {
        previewStart(range.start);
    }
}

bool CutTrimPlayback::beginSheet()
{
    if (!hasPlayer()) {
        return false;
    }
    m_dependencies.session->setStop(std::nullopt);
    m_dependencies.session->halt();
    return true;
}

void CutTrimPlayback::previewStart(double start)
{
    if (!hasPlayer()) {
        return;
    }
    // Clears a stop left by an earlier end preview, which belonged to another position.
    m_dependencies.session->setStop(std::nullopt);
    m_dependencies.session->halt();
    m_dependencies.session->seekTo(start);
}

QCoro::Task<void> CutTrimPlayback::save(QString cutId, double start, double end)
{
    FilmCut cut;
    cut.id = cutId;
    cut.startSec = start;
    cut.endSec = end;
    // The stored cut is passed on so that its other fields go with the save; an id missing from
    // the list goes with just the id and the new range.
    for (const FilmCut& stored : m_dependencies.list->cuts()) {
        if (stored.id == cutId) {
            cut = stored;
            break;
        }
    }
    co_await m_dependencies.editor->saveTrim(std::move(cut), start, end);
}

void CutTrimPlayback::sheetClosed()
{
    if (!m_dependencies.isShown()) {
        return;
    }
    m_dependencies.session->setStop(std::nullopt);
    m_dependencies.editor->syncDowns();
}

void CutTrimPlayback::tagsSheetClosed()
{
    if (m_dependencies.isShown()) {
        m_dependencies.editor->syncDowns();
    }
}

void CutTrimPlayback::backToStored(const QString& cutId)
{
    for (const FilmCut& cut : m_dependencies.list->cuts()) {
        if (cut.id == cutId) {
            previewStart(cut.startSec);
        }
    }
}
