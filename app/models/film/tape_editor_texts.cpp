#include <app/models/film/tape_editor_texts.h>

using namespace Qt::StringLiterals;

namespace tape_editor_texts {

TakeReadiness takeReadiness(const std::optional<FilmTapeTake>& take, bool hasLocalCopy)
{
    if (!take) {
        return TakeReadiness::none;
    }
    if (take->isReady()) {
        return TakeReadiness::ready;
    }
    if (take->isFailed()) {
        return TakeReadiness::failed;
    }
    if (hasLocalCopy) {
        return TakeReadiness::local;
    }
    return take->status == u"processing"_s ? TakeReadiness::processing : TakeReadiness::uploading;
}

QString readinessWord(TakeReadiness readiness)
{
    switch (readiness) {
    case TakeReadiness::none:
        return u"No take"_s;
    case TakeReadiness::ready:
        return u"Ready"_s;
    case TakeReadiness::failed:
        return u"Failed"_s;
    case TakeReadiness::local:
        return u"Local"_s;
    case TakeReadiness::processing:
        return u"Processing"_s;
    case TakeReadiness::uploading:
        break;
    }
    return u"Uploading"_s;
}

bool showsLocalPlayIcon(const std::optional<FilmTapeTake>& take, bool hasLocalCopy)
{
    return take.has_value() && !take->isReady() && hasLocalCopy;
}

QString playCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" play"_s : u" plays"_s);
}

RecordCounts recordCounts(const FilmTape& tape, const QHash<QString, FilmTapeTake>& takeByCut)
{
    RecordCounts counts;
    counts.total = tape.cutIds.size();
    for (const QString& cutId : tape.cutIds) {
        const auto it = takeByCut.constFind(cutId);
        if (it == takeByCut.cend()) {
            continue;
        }
        ++counts.recorded;
        if (it->isReady()) {
            ++counts.ready;
        }
    }
    return counts;
}

QString recordCardLine(const FilmTape& tape, const RecordCounts& counts)
{
    if (tape.cutIds.isEmpty()) {
        return u"Add plays, then record each one with your voice and drawings."_s;
    }
    QString line = QString::number(counts.recorded) + u" of "_s + QString::number(counts.total) + u" plays recorded · "_s
                   + QString::number(counts.ready) + u" ready"_s;
    if (counts.toGo() >= 1) {
        line += u" · "_s + QString::number(counts.toGo()) + u" to go"_s;
    }
    return line;
}

QString recordHint(bool recordingAvailable, bool hasMicrophone)
{
    if (!recordingAvailable) {
        return u"Recording isn't available on this computer. Playback works everywhere."_s;
    }
    const QString first = u"Records your screen and voice while this play plays. "_s;
    return hasMicrophone ? first + u"Only the Gridwright window is recorded, with your default microphone."_s
                         : first + u"Only the Gridwright window is recorded. No microphone found — takes will be silent."_s;
}

QString recordButtonLabel(const RecordCounts& counts)
{
    if (counts.recorded == 0) {
        return u"Record"_s;
    }
    return counts.toGo() == 0 ? u"Re-record a play"_s : u"Continue recording"_s;
}

QString sectionHeaderTitle(const TapeSection& section, qsizetype index, bool* untitled)
{
    const bool blank = section.isUntitled();
    if (untitled != nullptr) {
        *untitled = blank;
    }
    return blank ? u"Section "_s + QString::number(index + 1) + u" · untitled"_s : section.displayTitle();
}

QString sectionHeaderSubtitle(const TapeSection& section, bool recorded, const std::optional<FilmTapeTake>& intro,
                              bool introHasLocalCopy)
{
    QString text = playCount(section.playIds.size());
    if (recorded && intro) {
        text += u" · intro "_s + readinessWord(takeReadiness(intro, introHasLocalCopy)).toLower();
    }
    return text;
}

QString publishStateText(bool published)
{
    return published ? u"Published — every member can watch"_s : u"Draft — only coaches can see this"_s;
}

QString publishBlockedLine(bool published, const QString& reason)
{
    return !published && !reason.isEmpty() ? u"Publish: "_s + reason : QString();
}

QString emptyTapeText(bool recorded)
{
    return recorded ? u"No plays in this project. Add plays from the Plays browser, or open a game and choose \"Add to tape\"."_s
                    : u"No plays yet. Add plays from the Plays browser, or open a game and choose \"Add to tape\"."_s;
}

QString appBarTitle(const std::optional<FilmTape>& tape)
{
    if (!tape) {
        return u"Tape"_s;
    }
    return tape->isRecorded() ? u"Teach tape"_s : u"Playlist"_s;
}

QString removeSectionQuestion(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" play leaves"_s : u" plays leave"_s)
           + u" the project (they stay on their game). Any intro take is deleted."_s;
}

QString addedToSectionMessage(qsizetype count, const TapeSection& section)
{
    return u"Added "_s + playCount(count) + u" to "_s + (section.isUntitled() ? u"the section"_s : section.displayTitle());
}

QString addPlaysTitle(const TapeSection& section, qsizetype index)
{
    return section.isUntitled() ? u"Add to section "_s + QString::number(index + 1) : u"Add to "_s + section.displayTitle();
}

} // namespace tape_editor_texts
