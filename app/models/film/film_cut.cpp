/*
 * Reads the cuts of a film from stored documents, compares them cheaply and makes the labels they
 * are shown with. Reading is strict for the fields a cut relies on and lenient for side, pinned
 * down and linked play, which fall back to none. Names depend on a cut's place in its list:
 * displayName fills in the default that storedPlayName leaves unstored.
 */
#include "film_cut.h"

#include <app/models/film/cut_side.h>
#include <app/models/film/document_reader.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Goes from cheap to costly: the lengths, then whether both texts share one buffer, and only then
// the characters.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// A link is non-empty text; anything else (none, an empty text, a number) reads as no link, so that
// a stray value never costs the game's whole list of cuts.
std::optional<QString> linkedPlayOf(const QVariant& stored)
{
    // The kind is tested before the text because toString() also converts numbers: a stored 7
    // would otherwise become the link "7".
    if (stored.typeId() != QMetaType::QString || stored.toString().isEmpty()) {
        return std::nullopt;
    }
    return stored.toString();
}

} // namespace

bool FilmCut::operator==(const FilmCut& other) const
{
    // Bound field by field, so that a field added to the struct and not compared here fails to compile.
    const auto& [id_, teamId_, gameId_, videoId_, startSec_, endSec_, name_, tags_, createdBy_, updatedBy_, createdAt_,
                 updatedAt_, deleted_, side_, downPinned_, playId_] = *this;
    return sameText(id_, other.id) && sameText(teamId_, other.teamId) && sameText(gameId_, other.gameId)
        && sameText(videoId_, other.videoId) && startSec_ == other.startSec && endSec_ == other.endSec
        && sameText(name_, other.name) && tags_ == other.tags && sameText(createdBy_, other.createdBy)
        && sameText(updatedBy_, other.updatedBy) && createdAt_ == other.createdAt && updatedAt_ == other.updatedAt
        && deleted_ == other.deleted && sameText(side_, other.side) && downPinned_ == other.downPinned
        && sameText(playId_, other.playId);
}

double FilmCut::durationSec() const
{
    return std::max(0.0, endSec - startSec);
}

QString FilmCut::displayName(int number) const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? defaultPlayName(number) : trimmed;
}

std::optional<int> FilmCut::pinnedDown(const QVariant& stored)
{
    QString reason;
    const std::optional<double> number = DocumentReader::realOf(stored, &reason);
    if (!number) {
        return std::nullopt;
    }
    // Truncating before the range test makes 4.9 a 4th down and turns 0.9 into 0, which is
    // rejected. The range test in turn comes before the conversion to int, which a huge number
    // would overflow.
    const double down = std::trunc(*number);
    if (down < 1.0 || down > 4.0) {
        return std::nullopt;
    }
    return int(down);
}

DocumentReadResult<FilmCut> FilmCut::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmCut cut;
    cut.id = id;
    cut.teamId = reader.text("teamId"_L1);
    cut.gameId = reader.text("gameId"_L1);
    cut.videoId = reader.text("videoId"_L1);
    cut.startSec = reader.real("startSec"_L1, 0.0);
    cut.endSec = reader.real("endSec"_L1, 0.0);
    cut.name = reader.text("name"_L1);
    cut.tags = reader.textList("tags"_L1);
    cut.createdBy = reader.text("createdBy"_L1);
    cut.updatedBy = reader.optionalText("updatedBy"_L1);
    cut.createdAt = reader.timestamp("createdAt"_L1);
    cut.updatedAt = reader.timestamp("updatedAt"_L1);
    cut.deleted = reader.isTrue("deleted"_L1);
    // These three take the raw value and judge it themselves, so that a wrong kind gives none
    // instead of failing the read.
    cut.side = cutSideOf(reader.value("side"_L1));
    cut.downPinned = pinnedDown(reader.value("downPinned"_L1));
    cut.playId = linkedPlayOf(reader.value("playId"_L1));
    return reader.finish(std::move(cut));
}

QString defaultPlayName(int number)
{
    return u"Play "_s + QString::number(number);
}

QString storedPlayName(const QString& name, int number)
{
    const QString trimmed = name.trimmed();
    // The default depends on the place: "Play 3" typed for the third cut is stored as empty and so
    // follows the cut when its place changes, while the same text for the fourth cut is kept as a
    // real name.
    return trimmed == defaultPlayName(number) ? QString() : trimmed;
}

QString formatCutTime(double seconds)
{
    // Beyond this the label stops growing instead of overflowing the integer.
    constexpr double kLargestWholeSeconds = 9.0e15;
    // The limit is applied before the cast because converting a double beyond the range of qint64
    // is undefined. For example 3725.9 becomes 3725, which splits into 1 hour, 2 minutes and 5
    // seconds: "1:02:05".
    const qint64 s = std::isfinite(seconds) && seconds > 0.0 ? qint64(std::floor(std::min(seconds, kLargestWholeSeconds))) : 0;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    // Written from the end into a buffer, so that the text is made in one go (every row shows two).
    std::array<char16_t, 32> text;
    // Index of the first character written so far; it moves down with each one. The largest time
    // needs 13 hour digits and 6 more characters, well within the 32.
    qsizetype at = qsizetype(text.size());
    // Needs a value below 100, as the tens are written as one digit; minutes and seconds stay
    // below 60.
    const auto twoDigits = [&](qint64 value) {
        text[--at] = char16_t(u'0' + value % 10);
        text[--at] = char16_t(u'0' + value / 10);
    };
    const auto digits = [&](qint64 value) {
        // The body runs once even for 0, which gives the minutes of "0:07" their digit.
        do {
            text[--at] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
    };
    twoDigits(r);
    text[--at] = u':';
    if (h >= 1) {
        twoDigits(m);
        text[--at] = u':';
        digits(h);
    } else {
        digits(m);
    }
    return QString(reinterpret_cast<const QChar*>(text.data() + at), qsizetype(text.size()) - at);
}
