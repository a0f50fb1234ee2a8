// Choosing one of a game's teach tapes, as a player does from the game film screen.

#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/teach_tape_chooser.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// Makes a tape whose number of plays is what counts; the cut ids are fillers, c0, c1 and c2 for
// three plays.
FilmTape chooserTape(const QString& id, const QString& title, qsizetype plays, const QString& mode)
{
    FilmTape tape;
    tape.id = id;
    tape.title = title;
    for (qsizetype i = 0; i < plays; ++i) {
        tape.cutIds.append(u"c%1"_s.arg(i));
    }
    tape.mode = mode;
    return tape;
}

class TeachTapeChooserTest : public ::testing::Test {
protected:
    TeachTapeChooserTest() { window.navigator()->setRootPage(KitTestWindow::page(u"film"_s)); }

    QWidget* context() const { return window.navigator()->currentPage(); }
    // Polls until a child with this object name and type exists, as the sheet is built while the
    // event loop runs. When the wait runs out it records a failure and returns null, so callers
    // still assert before they use the result.
    template <typename T = QWidget>
    T* waitFor(const QString& key) const
    {
        T* found = nullptr;
        // The assignment inside the condition keeps the widget that ended the wait.
        waitUntil([&] { return (found = window.window()->findChild<T*>(key)) != nullptr; });
        EXPECT_NE(found, nullptr) << qPrintable(key);
        return found;
    }

    KitTestWindow window;
    // One title has spaces around it and the other is nothing but spaces, which must read as
    // untitled.
    const QList<FilmTape> tapes{chooserTape(u"a"_s, u"  Red zone install "_s, 1, u"cuts"_s),
                                chooserTape(u"b"_s, u"   "_s, 3, u"recorded"_s)};
};

TEST(TeachTapeChoiceSubtitle, PlaysAndRecording)
{
    EXPECT_EQ(teachTapeChoiceSubtitle(chooserTape(u"t"_s, u"x"_s, 1, u"cuts"_s)), u"1 play"_s);
    // Zero takes the plural; just 1 gives the singular.
    EXPECT_EQ(teachTapeChoiceSubtitle(chooserTape(u"t"_s, u"x"_s, 0, u"cuts"_s)), u"0 plays"_s);
    EXPECT_EQ(teachTapeChoiceSubtitle(chooserTape(u"t"_s, u"x"_s, 3, u"recorded"_s)), u"3 plays · recorded"_s);
}

TEST_F(TeachTapeChooserTest, ARowShowsTheTapeAndATapChoosesIt)
{
    // Not awaited yet: the sheet has to stay open while the test looks at the rows and clicks one.
    QCoro::Task<std::optional<FilmTape>> choosing = chooseTeachTape(context(), tapes);
    QWidget* second = waitFor(u"teach-tape-b"_s);
    ASSERT_NE(second, nullptr);
    QStringList shown;
    for (const QLabel* label : second->findChildren<QLabel*>()) {
        // Labels without text are skipped, so the comparison covers just the title and the
        // subtitle.
        if (!label->text().isEmpty()) {
            shown.append(label->text());
        }
    }
    EXPECT_EQ(shown, (QStringList{u"Untitled tape"_s, u"3 plays · recorded"_s}));
    QWidget* first = waitFor(u"teach-tape-a"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->findChildren<QLabel*>().size() >= 2);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    const auto chosen = testing_support::runTask(std::move(choosing));
    // Two levels: the outer value says that the task came to an end, the inner one that a tape was
    // chosen.
    ASSERT_TRUE(chosen && chosen->has_value());
    EXPECT_EQ((*chosen)->id, u"b"_s);
}

TEST_F(TeachTapeChooserTest, ClosingTheSheetChoosesNothing)
{
    QCoro::Task<std::optional<FilmTape>> choosing = chooseTeachTape(context(), tapes);
    auto* sheet = waitFor<BottomSheet>(u"teach-tape-chooser"_s);
    ASSERT_NE(sheet, nullptr);
    // Finishes the sheet without a tape, so the task ends with an empty choice and does not hang.
    sheet->finish();
    const auto chosen = testing_support::runTask(std::move(choosing));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::nullopt);
}

} // namespace
