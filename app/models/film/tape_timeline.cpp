#include "tape_timeline.h"

#include <app/models/film/tape_takes.h>

#include <QHash>

QList<TapeTimelineItem> tapeTimeline(const FilmTape& tape, const QList<FilmCut>& cuts, const QList<FilmTapeTake>& takes)
{
    QHash<QString, const FilmCut*> byId;
    byId.reserve(cuts.size());
    for (const FilmCut& cut : cuts) {
        byId.insert(cut.id, &cut);
    }
    QHash<QString, FilmTapeTake> latest;
    QHash<QString, FilmTapeTake> intros;
    if (tape.isRecorded()) {
        latest = latestTakeByCut(takes, tape.cutIds);
        QStringList sectionIds;
        sectionIds.reserve(tape.sections.size());
        for (const TapeSection& section : tape.sections) {
            sectionIds.append(section.id);
        }
        intros = latestIntroBySection(takes, sectionIds);
    }

    const qsizetype count = tape.sections.size();
    // At most a title and an intro row per section and a row per play: one allocation.
    qsizetype plays = 0;
    for (const TapeSection& section : tape.sections) {
        plays += section.playIds.size();
    }
    QList<TapeTimelineItem> rows;
    rows.reserve(2 * count + plays);
    QList<const FilmCut*> found;
    for (qsizetype i = 0; i < count; ++i) {
        const TapeSection& section = tape.sections.at(i);
        found.clear();
        for (const QString& playId : section.playIds) {
            if (const FilmCut* cut = byId.value(playId)) {
                found.append(cut);
            }
        }
        const auto intro = intros.constFind(section.id);
        const bool hasReadyIntro = intro != intros.cend() && intro->isReady();
        if (found.isEmpty() && !hasReadyIntro) {
            continue;
        }
        if (!section.isUntitled()) {
            rows.append(TapeTimelineItem{TapeItemKind::title, i, count, section.title, std::nullopt, std::nullopt});
        }
        if (hasReadyIntro) {
            rows.append(TapeTimelineItem{TapeItemKind::intro, i, count, section.title, std::nullopt, *intro});
        }
        for (const FilmCut* cut : std::as_const(found)) {
            const auto take = latest.constFind(cut->id);
            if (take != latest.cend() && take->isReady()) {
                rows.append(TapeTimelineItem{TapeItemKind::take, i, count, section.title, *cut, *take});
            } else {
                rows.append(TapeTimelineItem{TapeItemKind::raw, i, count, section.title, *cut, std::nullopt});
            }
        }
    }
    return rows;
}
