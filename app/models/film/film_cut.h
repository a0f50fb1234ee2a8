#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One play of a game's film (document filmCuts/{cutId}): a time range of one video of the game,
// with a name, film tags, a side and an optional pinned down. A deleted cut stays stored with its
// deleted mark. Times are seconds from the start of the video; a cut whose end is not after its
// start covers no film (its duration is 0 and no time lies inside it).
struct FilmCut {
    QString id;
    QString teamId;
    QString gameId;
    // The video of the game that the times refer to.
    QString videoId;
    double startSec = 0.0;
    double endSec = 0.0;
    // Empty means the default name.
    QString name;
    // Film tag ids, in the stored order.
    QStringList tags;
    QString createdBy;
    std::optional<QString> updatedBy;
    std::optional<platform::Timestamp> createdAt;
    std::optional<platform::Timestamp> updatedAt;
    // True only when the stored value is the boolean true.
    bool deleted = false;
    // "O", "D" or "ST"; any other stored value reads as none.
    std::optional<QString> side;
    // 1..4; see pinnedDown().
    std::optional<int> downPinned;
    // The playbook play this cut shows (the id of a play in a coach's playbook), which its clip
    // carries so that the play's film clips and clip counts find it; none when it is not linked.
    // A play deleted later, or one in another coach's playbook, leaves the text as it is.
    std::optional<QString> playId;

    // Every field equal. Cuts of one live stream share the texts of every cut that did not change,
    // and lists of cuts are compared often (to find what a new snapshot changed): texts that share
    // their characters are equal at once, without comparing them.
    bool operator==(const FilmCut& other) const;

    // endSec − startSec, never below 0.
    double durationSec() const;
    // The trimmed name, or defaultPlayName(number) when it is empty; `number` is the cut's 1-based
    // place in the list that shows it.
    QString displayName(int number) const;

    // Every key but "deleted", "side", "downPinned" and "playId" fails the read when it holds another kind
    // (a start time held as text fails it, and so does one that is not a finite number).
    static DocumentReadResult<FilmCut> fromDoc(const QString& id, const QVariantMap& data);
    // A stored number truncated to an integer when that lies in 1..4; nothing for any other value.
    static std::optional<int> pinnedDown(const QVariant& stored);
};

// Moved as memory when a list of cuts makes room (every field is a Qt implicitly shared value, a
// number or an optional of them).
Q_DECLARE_TYPEINFO(FilmCut, Q_RELOCATABLE_TYPE);

// "Play " and the number.
QString defaultPlayName(int number);

// What the rename dialog stores: the trimmed name, or "" when it equals defaultPlayName(number).
QString storedPlayName(const QString& name, int number);

// Whole seconds (rounded down) as "m:ss" below an hour ("0:07", "1:05") and "h:mm:ss" from an hour
// on ("1:02:05"). A negative time, or one that is not a finite number, reads as 0:00.
QString formatCutTime(double seconds);
