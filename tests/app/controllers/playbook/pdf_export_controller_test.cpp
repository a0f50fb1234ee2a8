/*
 * Exercises the PDF export sheet's controller without widgets: ticking folders, the text of the
 * header button, the naming of the job and the state left behind by a failure. Each test fills a
 * book through the shared fixture and then builds a controller on it with a fixed date. Folders
 * have to be ticked before generate() yields a request. Successful requests are parsed back from
 * their bytes, so the checks read the PDF's pages and not just the controller's state.
 */
#include <app/controllers/playbook/pdf_export_controller.h>
#include <app/render/pdf/pdf_fonts.h>

#include <tests/app/support/mode_playbook_fixture.h>
#include <tests/app/support/pdf_test_support.h>

using namespace Qt::StringLiterals;

namespace {

using testing_support::runTask;

class PdfExportControllerTest : public ModePlaybookFixture {
protected:
    // The mode picks the book and also tells the controller whether it is the tackle one, so the
    // two cannot disagree.
    std::unique_ptr<PdfExportController> makeController(AppMode mode = AppMode::flag,
                                                        PdfExportController::Dependencies dependencies = {})
    {
        // Only a missing date is filled in, so a test can replace another dependency and still get
        // March 2025 on the cover.
        if (!dependencies.today) {
            dependencies.today = [] { return QDate(2025, 3, 15); };
        }
        return std::make_unique<PdfExportController>(library(mode), mode == AppMode::tackle, std::move(dependencies));
    }
};

TEST_F(PdfExportControllerTest, FoldersAreTickedOnceShownAndTheHeaderButtonFollowsTheTicks)
{
    const QString slant = saveItem(AppMode::flag, PlayType::play, u"Slant"_s);
    const QString post = saveItem(AppMode::flag, PlayType::play, u"Post"_s);
    const QString formation = saveItem(AppMode::flag, PlayType::formation, u"Trips"_s);
    const QString both = makeFolder(AppMode::flag, u"Both"_s, {slant, post});
    const QString one = makeFolder(AppMode::flag, u"One"_s, {slant});
    // Holds a formation and no play, so it can be ticked like the others but counts "0 plays".
    const QString formations = makeFolder(AppMode::flag, u"Formations"_s, {formation});
    auto controller = makeController();
    EXPECT_EQ(controller->name(), u"My Playbook"_s);
    EXPECT_TRUE(controller->selectedIds().isEmpty());
    EXPECT_FALSE(controller->canGenerate());

    controller->selectAllFolders();
    // The ids come in folder order.
    EXPECT_EQ(controller->selectedIds(), (QStringList{both, one, formations}));
    EXPECT_EQ(controller->toggleAllText(), u"Deselect All"_s);
    const QList<PlayGroup> folders = controller->folders();
    QStringList counts;
    for (const PlayGroup& folder : folders) {
        counts.append(PdfExportController::playCountText(controller->playCount(folder)));
    }
    EXPECT_EQ(counts, (QStringList{u"2 plays"_s, u"1 play"_s, u"0 plays"_s}));

    // One folder unticked is enough for the button to offer "Select All". From such a mixed state
    // the first toggle ticks the rest and the second unticks everything.
    controller->setFolderSelected(one, false);
    EXPECT_EQ(controller->toggleAllText(), u"Select All"_s);
    controller->toggleAll();
    EXPECT_EQ(controller->toggleAllText(), u"Deselect All"_s);
    controller->toggleAll();
    EXPECT_TRUE(controller->selectedIds().isEmpty());
    EXPECT_FALSE(controller->canGenerate());
    // The outer optional says the task finished, the inner one holds the request. With nothing
    // ticked the task must finish and yield no request.
    const std::optional<std::optional<PdfExportRequest>> nothing = runTask(controller->generate());
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    // A folder made while the sheet is open comes unticked.
    controller->selectAllFolders();
    // The controller already exists when this folder is made, and its arrival alone turns
    // "Deselect All" back into "Select All".
    const QString later = makeFolder(AppMode::flag, u"Later"_s);
    EXPECT_FALSE(controller->isSelected(later));
    EXPECT_EQ(controller->toggleAllText(), u"Select All"_s);
}

TEST_F(PdfExportControllerTest, GeneratingNamesTheJobSafely)
{
    const QString slant = saveItem(AppMode::tackle, PlayType::play, u"Power"_s);
    const QString folder = makeFolder(AppMode::tackle, u"Run"_s, {slant});
    // The job name and the cover are derived separately from the typed name. Both are trimmed and
    // fall back to "Playbook" when blank, but only the job name has "/" turned into "_" and is cut
    // to 120 characters before ".pdf": 300 letters give a 124-character job and a cover with the
    // full name.
    const struct {
        QString typed;
        QString job;
        QString cover;
    } cases[] = {
        {u"   "_s, u"Playbook.pdf"_s, u"Playbook"_s},
        {u"  Eagles 2025 "_s, u"Eagles 2025.pdf"_s, u"Eagles 2025"_s},
        {u"Week 3/4"_s, u"Week 3_4.pdf"_s, u"Week 3/4"_s},
        {QString(300, u'n'), QString(120, u'n') + u".pdf"_s, QString(300, u'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new controller for each name, because a successful generate() leaves the previous one
        // in its generating state.
        auto controller = makeController(AppMode::tackle);
        controller->selectAllFolders();
        controller->setName(c.typed);
        // Flattened because an unfinished task and a finished one without a request are equally
        // wrong here.
        const std::optional<PdfExportRequest> request = runTask(controller->generate()).value_or(std::nullopt);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->jobName, c.job);
        pdf_test::ReadBack pdf(request->bytes);
        ASSERT_TRUE(pdf.ok());
        EXPECT_EQ(pdf.pageCount(), 2);
        // Looking for the first 20 characters keeps the check independent of how the page lays out
        // a 300-letter name.
        EXPECT_TRUE(pdf.text(0).contains(c.cover.left(20)));
        EXPECT_TRUE(pdf.text(0).contains(u"March 2025"_s));
        // Success does not end the generating state; a failure does, as the next test shows.
        EXPECT_TRUE(controller->isGenerating());
    }
    EXPECT_FALSE(folder.isEmpty());
}

TEST_F(PdfExportControllerTest, AMissingFaceIsShownAndTheSheetStaysAsItWas)
{
    makeFolder(AppMode::flag, u"F"_s, {saveItem(AppMode::flag, PlayType::play, u"Slant"_s)});
    PdfExportController::Dependencies dependencies;
    // Starts from the system's faces and drops just the bold one, so the failure has a single
    // cause and the message can be checked word for word.
    dependencies.faces = [](const PdfFonts& fonts) {
        PdfBuilder::Faces faces = PdfBuilder::Faces::fromSystem(fonts);
        faces.bold.reset();
        return faces;
    };
    auto controller = makeController(AppMode::flag, std::move(dependencies));
    const auto messages = spyMessages(controller.get());
    controller->selectAllFolders();
    // Taken before the attempt, to show that a failure does not cost the coach the ticks.
    const QStringList ticked = controller->selectedIds();
    const std::optional<std::optional<PdfExportRequest>> failed = runTask(controller->generate());
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed);
    EXPECT_EQ(lastMessage(*messages), u"Error generating PDF: Font not found: Roboto-Bold"_s);
    EXPECT_FALSE(controller->isGenerating());
    // With the ticks kept and the busy state over, the coach can try again at once.
    EXPECT_TRUE(controller->canGenerate());
    EXPECT_EQ(controller->selectedIds(), ticked);
}

} // namespace
