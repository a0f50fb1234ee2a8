#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/tape_section.h>

#include <QHash>
#include <QString>

#include <optional>

// What the tape editor says about a tape, its sections and its takes, decided without a window.
namespace tape_editor_texts {

// How far a take has come, as its chip shows it.
enum class TakeReadiness { none, ready, failed, local, processing, uploading };

TakeReadiness takeReadiness(const std::optional<FilmTapeTake>& take, bool hasLocalCopy);
// "No take", "Ready", "Failed", "Local", "Processing", "Uploading".
QString readinessWord(TakeReadiness readiness);
// A take that is not ready but can be played from this computer shows a play icon.
bool showsLocalPlayIcon(const std::optional<FilmTapeTake>& take, bool hasLocalCopy);

// "1 play" or "n plays".
QString playCount(qsizetype count);

// The record card's counts over the tape's cut ids and their newest takes.
struct RecordCounts {
    qsizetype total = 0;
    qsizetype recorded = 0;
    qsizetype ready = 0;
    qsizetype toGo() const { return total - recorded; }
};
RecordCounts recordCounts(const FilmTape& tape, const QHash<QString, FilmTapeTake>& takeByCut);
// "Add plays, then record …" without cuts, else "r of n plays recorded · k ready[ · m to go]".
QString recordCardLine(const FilmTape& tape, const RecordCounts& counts);
// The hint under it: where and how takes are recorded, or that this computer cannot.
QString recordHint(bool recordingAvailable, bool hasMicrophone);
// "Record", "Re-record a play" or "Continue recording".
QString recordButtonLabel(const RecordCounts& counts);

inline constexpr char16_t kRecordingUnavailableRow[] = u"Recording isn't available on this computer";

// The header's title: the trimmed title, or "Section n · untitled" (with `untitled` true).
QString sectionHeaderTitle(const TapeSection& section, qsizetype index, bool* untitled = nullptr);
// "n plays", then " · intro <status word>" for a teach tape with an intro.
QString sectionHeaderSubtitle(const TapeSection& section, bool recorded, const std::optional<FilmTapeTake>& intro,
                              bool introHasLocalCopy);

// The publish row.
QString publishStateText(bool published);
// "Publish: " and the reason, or empty.
QString publishBlockedLine(bool published, const QString& reason);

// The body when the tape has no plays to list.
QString emptyTapeText(bool recorded);
// The app bar's title.
QString appBarTitle(const std::optional<FilmTape>& tape);

// The confirmation of "Remove section" for a section with plays.
QString removeSectionQuestion(qsizetype playCount);
// The message after adding plays to a section.
QString addedToSectionMessage(qsizetype count, const TapeSection& section);
// The add-plays page's title: "Add to <title>" or "Add to section n".
QString addPlaysTitle(const TapeSection& section, qsizetype index);

inline constexpr char16_t kTapeDeleted[] = u"This tape was deleted.";
inline constexpr char16_t kTapeLoadFailed[] = u"Couldn't load the tape.";
inline constexpr char16_t kNeedsOneSection[] = u"A tape needs at least one section.";
inline constexpr char16_t kSaveFailed[] = u"Couldn't save: ";
inline constexpr char16_t kSomethingWrong[] = u"Something went wrong: ";

} // namespace tape_editor_texts
