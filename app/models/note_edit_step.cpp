/*
 * Reduces the change between two versions of a note to one replaced span, and joins successive
 * one-character changes so that they undo together. `between` finds the span and its kind,
 * `absorb` extends a step with the one that follows it, and `undone` and `redone` splice the
 * removed or inserted text back in. Positions and lengths count UTF-16 units.
 */
#include "note_edit_step.h"

#include <algorithm>

namespace {

// Whether the text is one character (one code point: a pair of surrogates counts as one).
bool isOneNoteCharacter(const QString& text)
{
    return text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate());
}

// Whether `before` becomes `after` by replacing `removedLength` characters at `position` with
// `insertedLength` others.
bool noteChangeReplacesAt(const QString& before, const QString& after, qsizetype position, qsizetype removedLength,
                qsizetype insertedLength)
{
    // Rejects a caret that would put either span outside its text before the two are compared.
    if (position < 0 || position + removedLength > before.size() || position + insertedLength > after.size()) {
        return false;
    }
    return QStringView(before).left(position) == QStringView(after).left(position)
           && QStringView(before).mid(position + removedLength) == QStringView(after).mid(position + insertedLength);
}

} // namespace

std::optional<NoteEditStep> NoteEditStep::between(const QString& before, const QString& after, int caretAfter)
{
    if (before == after) {
        return std::nullopt;
    }
    // The longest common start, then the longest common end of what is left.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix)) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The end may not reach into the common start. For "aa" to "aaa" the start already takes both
    // letters; counting them again would make the removed length -2.
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) {
        ++suffix;
    }
    const qsizetype removedLength = before.size() - prefix - suffix;
    const qsizetype insertedLength = after.size() - prefix - suffix;
    // Where the same letters repeat, the change could lie at several places; the caret says where.
    qsizetype position = prefix;
    // Assumes the caret stands just after the inserted text. When "aa" becomes "aaa" with the
    // caret at 1, the letter went in at 0, although the common start says 2.
    const qsizetype atCaret = qsizetype(caretAfter) - insertedLength;
    if (atCaret != prefix && noteChangeReplacesAt(before, after, atCaret, removedLength, insertedLength)) {
        position = atCaret;
    }
    NoteEditStep step;
    step.position = int(position);
    step.removed = before.mid(position, removedLength);
    step.inserted = after.mid(position, insertedLength);
    // `removed` is not looked at, so a character typed over a selection is typing too. `absorb`
    // can continue from such a step but does not accept it as `next`.
    if (isOneNoteCharacter(step.inserted)) {
        step.kind = Kind::typing;
    } else if (step.inserted.isEmpty() && isOneNoteCharacter(step.removed)) {
        step.kind = Kind::deleting;
    }
    return step;
}

// `next` must have been made from the text this step led to, as its position is compared with this
// step's own. On false this step is unchanged.
bool NoteEditStep::absorb(const NoteEditStep& next)
{
    if (kind == Kind::typing && next.kind == Kind::typing && next.removed.isEmpty()
        && next.position == position + inserted.size()) {
        // A space stays with the word before it, so typing "ab cd" gives the steps "ab " and "cd".
        const bool startsWord = !inserted.isEmpty() && inserted.back().isSpace() && !next.inserted.front().isSpace();
        if (startsWord) {
            return false;
        }
        inserted += next.inserted;
        return true;
    }
    if (kind == Kind::deleting && next.kind == Kind::deleting) {
        // Backspace moves left: after "c" at 2, removing "b" at 1 gives position 1 and "bc".
        if (next.position + next.removed.size() == position) { // Backspace
            position = next.position;
            removed.prepend(next.removed);
            return true;
        }
        // Delete stays in place while the following text moves up, so its characters are added at
        // the end.
        if (next.position == position) { // Delete
            removed += next.removed;
            return true;
        }
    }
    return false;
}

// `after` must be the text this step led to; only the length of `inserted` is used, not its
// content.
QString NoteEditStep::undone(const QString& after) const
{
    return after.left(position) + removed + after.mid(position + inserted.size());
}

QString NoteEditStep::redone(const QString& before) const
{
    return before.left(position) + inserted + before.mid(position + removed.size());
}
