// The steps of a note field's undo history: a word typed, a run of deletions, a paste.

#include <app/models/note_edit_step.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A state of the field: its text and the caret after the edit that made it.
struct Shown {
    QString text;
    int caret;
};

// Types `text` at `caret` of `shown`, one character at a time.
QList<Shown> typed(const Shown& shown, const QString& text)
{
    QList<Shown> states;
    Shown current = shown;
    for (const QChar character : text) {
        current.text.insert(current.caret, character);
        ++current.caret;
        states.append(current);
    }
    return states;
}

// The history the edits leave, as the texts that undoing it step by step shows (the last is the
// text before the first edit); every step redone from there gives the texts back in order.
QStringList undoneTexts(const Shown& start, const QList<Shown>& edits)
{
    QList<NoteEditStep> history;
    QString text = start.text;
    for (const Shown& edit : edits) {
        const std::optional<NoteEditStep> step = NoteEditStep::between(text, edit.text, edit.caret);
        EXPECT_TRUE(step.has_value()) << edit.text.toStdString();
        if (step && (history.isEmpty() || !history.last().absorb(*step))) {
            history.append(*step);
        }
        text = edit.text;
    }
    QStringList texts;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        text = history.at(i).undone(text);
        texts.append(text);
    }
    for (const NoteEditStep& step : std::as_const(history)) {
        text = step.redone(text);
    }
    EXPECT_EQ(text, edits.isEmpty() ? start.text : edits.last().text);
    return texts;
}

} // namespace

TEST(NoteEditStepTest, EachWordTypedIsAStepOfItsOwn)
{
    EXPECT_EQ(undoneTexts({u""_s, 0}, typed({u""_s, 0}, u"Run fast"_s)), QStringList({u"Run "_s, u""_s}));
    // A word keeps the blanks typed after it.
    EXPECT_EQ(undoneTexts({u""_s, 0}, typed({u""_s, 0}, u"Go  deep now"_s)),
              QStringList({u"Go  deep "_s, u"Go  "_s, u""_s}));
    // A new line is a blank too.
    EXPECT_EQ(undoneTexts({u"QB"_s, 2}, typed({u"QB"_s, 2}, u"\nreads"_s)), QStringList({u"QB\n"_s, u"QB"_s}));
    // Typing in the middle of a note.
    EXPECT_EQ(undoneTexts({u"Run route"_s, 4}, typed({u"Run route"_s, 4}, u"the "_s)),
              QStringList({u"Run route"_s}));
}

TEST(NoteEditStepTest, DeletionsInARowAreOneStepAndOtherChangesStandAlone)
{
    const Shown start{u"Run fast"_s, 8};
    // Three Backspaces, then a paste: two steps.
    const QList<Shown> edits{{u"Run fas"_s, 7}, {u"Run fa"_s, 6}, {u"Run f"_s, 5}, {u"Run flat out"_s, 12}};
    EXPECT_EQ(undoneTexts(start, edits), QStringList({u"Run f"_s, u"Run fast"_s}));
    // Delete pressed twice at the same place.
    EXPECT_EQ(undoneTexts({u"Run fast"_s, 0}, {{u"un fast"_s, 0}, {u"n fast"_s, 0}}), QStringList({u"Run fast"_s}));
    // A paste and the typing after it.
    EXPECT_EQ(undoneTexts({u""_s, 0}, {{u"Slant"_s, 5}, {u"Slant!"_s, 6}}), QStringList({u"Slant"_s, u""_s}));
}

TEST(NoteEditStepTest, TypingOverASelectionGoesOnAsOneWord)
{
    // "fast" selected and typed over with "slow".
    QList<Shown> edits{{u"Run s"_s, 5}};
    edits.append(typed(edits.last(), u"low"_s));
    const QStringList undone = undoneTexts({u"Run fast"_s, 8}, edits);
    EXPECT_EQ(undone, QStringList({u"Run fast"_s}));
}

TEST(NoteEditStepTest, TheCaretPlacesAChangeAmongRepeatedLetters)
{
    const struct {
        QString before;
        QString after;
        int caret;
        NoteEditStep expected;
    } cases[] = {
        // An "o" typed after the first "o" of "Go": the texts alone would put it at the end.
        {u"Goal"_s, u"Gooal"_s, 2, {1, {}, u"o"_s, NoteEditStep::Kind::typing}},
        {u"Goal"_s, u"Gooal"_s, 3, {2, {}, u"o"_s, NoteEditStep::Kind::typing}},
        // Backspace after the first of two "a"s, Delete before the second.
        {u"aa"_s, u"a"_s, 0, {0, u"a"_s, {}, NoteEditStep::Kind::deleting}},
        {u"aa"_s, u"a"_s, 1, {1, u"a"_s, {}, NoteEditStep::Kind::deleting}},
        // A caret that does not fit the change is not believed.
        {u"abc"_s, u"abXc"_s, 0, {2, {}, u"X"_s, NoteEditStep::Kind::typing}},
        // A character outside the basic plane is one character typed.
        {u"Go"_s, u"Go\U0001F3C8"_s, 4, {2, {}, u"\U0001F3C8"_s, NoteEditStep::Kind::typing}},
        {u"Go"_s, u"Go deep"_s, 7, {2, {}, u" deep"_s, NoteEditStep::Kind::other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.before + u" -> "_s + c.after + u" at "_s + QString::number(c.caret)).toStdString());
        const std::optional<NoteEditStep> step = NoteEditStep::between(c.before, c.after, c.caret);
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->position, c.expected.position);
        EXPECT_EQ(step->removed, c.expected.removed);
        EXPECT_EQ(step->inserted, c.expected.inserted);
        EXPECT_EQ(step->kind, c.expected.kind);
        EXPECT_EQ(step->undone(c.after), c.before);
        EXPECT_EQ(step->redone(c.before), c.after);
    }
    EXPECT_FALSE(NoteEditStep::between(u"same"_s, u"same"_s, 2).has_value());
}
