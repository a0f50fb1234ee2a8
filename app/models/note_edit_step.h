#pragma once

#include <QString>

#include <optional>

// One step of a note field's own undo history: at `position` of the text, `removed` was taken out
// and `inserted` put in.
//
// A step is worked out from the text before and after a change and the caret after it. Steps
// follow the words the coach types: characters typed one after another at the caret join one step
// until the next word starts (a character that is not a blank typed after a blank), so "Run fast"
// is undone as "fast", then "Run "; characters deleted one after another in the same direction
// join one step; anything else (a paste, a cut, a typed character replacing a selection, which
// then goes on as typing) is a step of its own.
struct NoteEditStep {
    enum class Kind { typing, deleting, other };

    int position = 0;
    QString removed;
    QString inserted;
    Kind kind = Kind::other;

    // The step that changed `before` into `after`, placed at the caret where the texts alone leave
    // it open (a letter typed after the same letter); none when the texts are equal.
    static std::optional<NoteEditStep> between(const QString& before, const QString& after, int caretAfter);

    // Takes in `next`, made right after this step, when it continues it (see above); answers
    // whether it did.
    bool absorb(const NoteEditStep& next);

    // The text before the step, given the text after it, and the other way round.
    QString undone(const QString& after) const;
    QString redone(const QString& before) const;

    bool operator==(const NoteEditStep&) const = default;
};
