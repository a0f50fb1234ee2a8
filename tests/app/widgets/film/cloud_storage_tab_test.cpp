// The storage bar and the cloud storage tab driven as a coach drives them: the bar's colours and
// lines, the tab's rows and menus clicked with the mouse and the keyboard, the rename and delete
// dialogs, another coach's edit repainting one row, and a real film deleted from the embedded
// backend's video service (its seconds back in the ledger, its files gone).

#include <app/controllers/film/cloud_storage_model.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/film/cloud_storage_list.h>
#include <app/widgets/film/cloud_storage_tab.h>
#include <app/widgets/film/film_storage_bar.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>

#include <platform/auth/auth_service.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/popup_menu_support.h>
#include <tests/platform/video/video_test_support.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using popup_menu_test::clickMenuItem;
using popup_menu_test::itemTexts;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// The open popup menu of that name in the window; null when none.
PopupMenu* openMenu(QWidget* window, const QString& name)
{
    PopupMenu* menu = window->findChild<PopupMenu*>(name);
    // A menu that was closed may still be a child of the window, so being found is not enough; it
    // has to be visible.
    return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

// The tab as the film room places it, in a dark window with a message host.
struct StorageTabWindow {
    StorageTabWindow(FilmService& film, TeamService& teams, const QString& teamId, CloudStorageTab::Options options)
        : window(Brightness::dark, {1280, 800})
    {
        auto* host = new TransientMessageHost(window.window());
        // Collects the text of each message shown, so that a test can end by checking that the
        // list is empty and no error was reported.
        QObject::connect(host, &TransientMessageHost::messageShown, host,
                         [this](const QString& text) { messages.append(text); });
        tab = new CloudStorageTab(film, teams, teamId, std::move(options));
        window.navigator()->setRootPage(tab);
        // Lets the page be laid out and the first data arrive before a test reads positions.
        runUntilIdle();
    }

    CloudStorageList* rows() const { return tab->rows(); }

    // Clicks the menu button of a film's row ("storage-row-menu-<id>"); answers the menu opened.
    PopupMenu* clickRowMenu(const QString& videoId)
    {
        const int row = rows()->rowOfKey(u"storage-row-menu-"_s + videoId);
        EXPECT_GE(row, 0) << videoId.toStdString();
        // Scrolls in two steps: first to the list as a whole, then to the button. ensureVisible
        // wants coordinates of the scrolled content, so the button's centre is mapped there from
        // the list, with 80 pixels of margin above and below.
        tab->scrollArea()->ensureWidgetVisible(rows(), 0, 0);
        const QRect button = rows()->menuButtonRect(row);
        tab->scrollArea()->ensureVisible(0, rows()->mapTo(tab->scrollArea()->widget(), button.center()).y(), 0, 80);
        // The button is painted by the list and is no widget of its own, so the click goes to the
        // list at the button's centre.
        QTest::mouseClick(rows(), Qt::LeftButton, {}, button.center());
        EXPECT_TRUE(waitUntil([this] { return openMenu(window.window(), u"storageRowMenu"_s) != nullptr; }));
        return openMenu(window.window(), u"storageRowMenu"_s);
    }

    // Looks again until the dialog is visible or the wait gives up; null means the last look found
    // none of that name.
    AppDialog* dialog(const QString& name) const
    {
        AppDialog* found = nullptr;
        waitUntil([&] {
            found = window.window()->findChild<AppDialog*>(name);
            return found != nullptr && found->isVisible();
        });
        return found;
    }

    KitTestWindow window;
    CloudStorageTab* tab = nullptr;
    QStringList messages;
};

} // namespace

TEST(FilmStorageBar, ShowsNothingUntilALedgerThenItsColourAndLines)
{
    KitTestWindow window(Brightness::dark, {480, 200});
    auto* bar = new FilmStorageBar(window.window());
    bar->setGeometry(0, 0, 480, 120);
    // Without a ledger there is nothing to measure, so the bar hides itself instead of showing
    // zero.
    EXPECT_FALSE(bar->isVisible());
    const QString full = u"Storage full — delete clips or footage to free space"_s;
    // Hours are seconds divided by 3600, with one decimal for the used part: 3000 gives 0.8h. The
    // share picks the colour: 12600 of 72000 is 17.5 percent and green, 57600 is 80 percent and
    // amber with a warning, 72000 is full and red. A cap of 0 leaves the track empty and gives no
    // warning, although something is used.
    const struct {
        double used;
        double cap;
        const char* summary;
        QRgb fill; // the colour at the start of the track; 0 for an empty track
        QString line;
    } cases[] = {
        {12600, 72000, "3.5h of 20h used", cloud_storage::kGreen, {}},
        {57600, 72000, "16.0h of 20h used", cloud_storage::kAmber, u"Running low on storage"_s},
        {72000, 72000, "20.0h of 20h used", cloud_storage::kRed, full},
        {3000, 0, "0.8h of 0h used", 0, {}},
    };
    for (const auto& c : cases) {
        bar->setLedger(FilmStorageLedger{c.used, c.cap});
        ASSERT_TRUE(bar->isVisible()) << c.summary;
        ASSERT_TRUE(bar->look().has_value());
        EXPECT_EQ(bar->look()->summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(bar->look()->warningLine, c.line) << c.summary;
        // The warning line changes the height the bar wants, so it is resized to the new hint
        // before its picture is taken.
        bar->resize(480, bar->sizeHint().height());
        const QImage picture = bar->grab().toImage();
        const QRect track = bar->trackRect();
        EXPECT_EQ(track.height(), FilmStorageBar::kBarHeight);
        // Six pixels in from the track's left end lies within the fill in the coloured cases, the
        // smallest of which covers 17.5 percent of the track.
        const QColor start = picture.pixelColor(track.left() + 6, track.center().y());
        if (c.fill != 0) {
            EXPECT_EQ(start.rgb(), QColor::fromRgba(c.fill).rgb()) << c.summary;
        } else {
            // An empty track has its own background colour, so the check is just that no green
            // fill starts there.
            EXPECT_NE(start.rgb(), QColor::fromRgba(cloud_storage::kGreen).rgb()) << c.summary;
        }
    }
    // A warning line makes the bar taller; none gives the height back.
    bar->setLedger(FilmStorageLedger{57600, 72000});
    const int withLine = bar->sizeHint().height();
    bar->setLedger(FilmStorageLedger{0, 72000});
    EXPECT_LT(bar->sizeHint().height(), withLine);
    // Taking the ledger away hides the bar again, as before the first one.
    bar->setLedger(std::nullopt);
    EXPECT_FALSE(bar->isVisible());
}

// Seeds team T1 with a ledger of 3.5 used hours out of 20 and six ready films, v0 to v5. v0 is a
// take; of the games, v2 and v4 belong to no game and v1, v3 and v5 to g1. Creation times rise
// with the number, so v5 is the newest. The row positions and counts in the tests below rest on
// this.
class CloudStorageTabTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 12600.0}, {u"storageCapSeconds"_s, 72000.0}});
        for (int i = 0; i < 6; ++i) {
            const bool take = i == 0;
            seed(u"teams/T1/videos/v%1"_s.arg(i),
                 {{u"teamId"_s, u"T1"_s},
                  {u"assetType"_s, take ? u"take"_s : u"game"_s},
                  {u"fileName"_s, u"film%1.mp4"_s.arg(i)},
                  {u"status"_s, u"ready"_s},
                  {u"gameIds"_s, i % 2 == 0 ? QVariantList() : QVariantList{u"g1"_s}},
                  {u"durationSeconds"_s, 60 * i},
                  {u"createdAt"_s, timestampAt(1'700'000'000'000LL + i)}});
        }
    }

    std::unique_ptr<StorageTabWindow> open(CloudStorageTab::Options options = {})
    {
        auto window = std::make_unique<StorageTabWindow>(film, teams, u"T1"_s, std::move(options));
        // The films and the ledger arrive separately from the backend, so a test starts when both
        // the list and the bar are showing.
        EXPECT_TRUE(waitUntil([&] { return window->rows()->isVisible() && window->tab->storageBar()->isVisible(); }));
        return window;
    }

    FilmService film{app()};
    TeamService teams{app()};
};

TEST_F(CloudStorageTabTest, ShowsTheBarTheCountAndTheGroupsAndTheOwnTeamsRecoveryMenu)
{
    {
        // Opened in a scope of its own so that this window is gone before the owner's is opened.
        // With default options the tab offers no recovery menu.
        auto coach = open();
        EXPECT_EQ(coach->tab->storageBar()->look()->summary, u"3.5h of 20h used"_s);
        EXPECT_EQ(coach->tab->assetCount()->text(), u"6 assets in the cloud"_s);
        // Light text on the dark theme the tab is shown in.
        EXPECT_GT(coach->tab->assetCount()->palette().color(QPalette::WindowText).lightness(), 150);
        EXPECT_FALSE(coach->tab->storageMenuButton()->isVisible());
        EXPECT_FALSE(coach->tab->message()->isVisible());
        CloudStorageModel* model = coach->tab->controller()->rows();
        EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), u"Not in any game (2)"_s);
        // Six films and a heading for each of three groups. The first heading counts 2, for v2 and
        // v4; the take v0 is not among them although it has no game either.
        EXPECT_EQ(model->rowCount(), 6 + 3);
        // Only the lines on screen are painted.
        EXPECT_GT(coach->rows()->paintedLineCount(), 0);
    }
    int recovered = 0;
    // The options are, in order, whether recovery is offered, the callback that creates a game
    // from a film, left empty here, and the callback run by the menu's one entry.
    auto owner = open({StorageRecovery::offered, {}, [&] { ++recovered; }});
    ASSERT_TRUE(owner->tab->storageMenuButton()->isVisible());
    QTest::mouseClick(owner->tab->storageMenuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openMenu(owner->window.window(), u"storageMenu"_s) != nullptr; }));
    PopupMenu* menu = openMenu(owner->window.window(), u"storageMenu"_s);
    ASSERT_EQ(menu->items().size(), 1);
    EXPECT_EQ(menu->items().first().text, u"Recover missing film"_s);
    EXPECT_EQ(menu->items().first().subtitle, u"Find video service assets with no record here"_s);
    EXPECT_EQ(menu->items().first().iconName, u"restore"_s);
    ASSERT_TRUE(clickMenuItem(menu, u"Recover missing film"_s));
    ASSERT_TRUE(waitUntil([&] { return recovered == 1; }));
    EXPECT_TRUE(owner->messages.isEmpty()) << owner->messages.join(u'\n').toStdString();
}

TEST_F(CloudStorageTabTest, ATakesMenuHasNoGameCreationAndItsRowNoGameCount)
{
    QStringList created;
    auto window = open({StorageRecovery::hidden, [&](const FilmVideo& film) { created.append(film.id); }, {}});
    PopupMenu* menu = window->clickRowMenu(u"v0"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu), (QStringList{u"Rename"_s, u"Delete from the video service"_s}));
    EXPECT_TRUE(menu->items().last().destructive);
    // The menu is closed and seen to be gone before the next row is clicked; otherwise openMenu
    // could answer with this one.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openMenu(window->window.window(), u"storageRowMenu"_s) == nullptr; }));
    CloudStorageModel* model = window->tab->controller()->rows();
    const QString takeDetail = model->data(model->index(model->rowOf(u"film:v0"_s)), CloudStorageModel::DetailRole).toString();
    // The detail line of a film speaks of its games; a take cannot be in one, so the word must not
    // appear at all.
    EXPECT_FALSE(takeDetail.contains(u"game"_s)) << takeDetail.toStdString();

    menu = window->clickRowMenu(u"v1"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu),
              (QStringList{u"Rename"_s, u"Create game from this"_s, u"Delete from the video service"_s}));
    ASSERT_TRUE(clickMenuItem(menu, u"Create game from this"_s));
    ASSERT_TRUE(waitUntil([&] { return !created.isEmpty(); }));
    // The tab creates no game itself: it hands the chosen film to the callback, exactly once.
    EXPECT_EQ(created, QStringList{u"v1"_s});
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

TEST_F(CloudStorageTabTest, TheKeyboardOpensARowsMenuAndRenamingToNothingShowsTheFileName)
{
    // Writes v5 again with a title of its own, so that the rename has a title to empty and a file
    // name to fall back on.
    seed(u"teams/T1/videos/v5"_s, {{u"teamId"_s, u"T1"_s}, {u"assetType"_s, u"game"_s}, {u"title"_s, u"Titled"_s},
                                   {u"fileName"_s, u"film5.mp4"_s}, {u"status"_s, u"ready"_s},
                                   {u"gameIds"_s, QVariantList{u"g1"_s}},
                                   {u"createdAt"_s, timestampAt(1'700'000'000'005LL)}});
    auto window = open();
    CloudStorageModel* model = window->tab->controller()->rows();
    // The seeded title reaches the model through the backend's watch, so the keys wait for it.
    ASSERT_TRUE(waitUntil([&] { return model->at(model->rowOf(u"film:v5"_s)).title == u"Titled"_s; }));
    // The first film row in the list is v4 (not in any game), then v2, then the "In games" group
    // opens with v5.
    window->rows()->setFocus();
    // The arrow keys step over headings. Row 0 is a heading, so the presses reach row 1 (v4), row
    // 2 (v2) and, past the heading in row 3, row 4 (v5).
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(window->rows(), Qt::Key_Down);
    }
    EXPECT_EQ(window->rows()->currentRow(), model->rowOf(u"film:v5"_s));
    QTest::keyClick(window->rows(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openMenu(window->window.window(), u"storageRowMenu"_s) != nullptr; }));
    ASSERT_TRUE(clickMenuItem(openMenu(window->window.window(), u"storageRowMenu"_s), u"Rename"_s));

    AppDialog* dialog = window->dialog(u"renameFilmDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<AppTextField*>(u"renameFilmField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"Titled"_s);
    // The keys are sent after the dialog has given the field the focus, since they rely on the
    // selection described below.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field->lineEdit(); }));
    // The title is selected: one Backspace empties it, Enter saves.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // The row shows the file name because the title is empty; the name is not copied into the
    // record, as the next check shows.
    ASSERT_TRUE(waitUntil([&] { return model->at(model->rowOf(u"film:v5"_s)).title == u"film5.mp4"_s; }));
    // A missing title would read as an empty string too, so this holds whether the field is
    // emptied or removed.
    EXPECT_EQ(read(u"teams/T1/videos/v5"_s).value(u"title"_s).toString(), QString());
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

TEST_F(CloudStorageTabTest, AnotherCoachsRenameRepaintsThatRowAlone)
{
    auto window = open();
    CloudStorageModel* model = window->tab->controller()->rows();
    // Paints left over from opening the window have to be done before the watch is installed, or
    // they would count as part of the rename.
    runUntilIdle();
    // Taken once and used again after the rename, so the film has to keep its place: the new title
    // must not reorder the list.
    const int row = model->rowOf(u"film:v3"_s);
    QRect painted;
    // What the next paint of the rows covers.
    struct PaintWatch : QObject {
        QRect* into;
        explicit PaintWatch(QRect* target) : into(target) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                *into |= static_cast<QPaintEvent*>(event)->rect();
            }
            // False passes the event on, so the list still paints as usual.
            return false;
        }
    } watch(&painted);
    window->rows()->installEventFilter(&watch);

    // A second service on the same backend plays the other coach; the tab learns of the change
    // through its own watch, not from a call.
    FilmService elsewhere(app());
    signInAs("coach");
    run(elsewhere.games().renameVideo(u"T1"_s, u"v3"_s, u"Renamed elsewhere"_s));
    // The model changes before the paint that follows from it, so the wait covers both.
    ASSERT_TRUE(waitUntil([&] { return model->at(row).title == u"Renamed elsewhere"_s && !painted.isNull(); }));
    runUntilIdle();
    // The watch unites the areas of all paints, so a repaint of anything beyond this row would
    // make the rectangle larger and fail here.
    EXPECT_EQ(painted, window->rows()->rowRect(row));
    EXPECT_EQ(window->rows()->paintedLineCount(), 1);
}

// A real film, packaged by the embedded backend's video service, deleted from the tab.
TEST(CloudStorageTabAcceptance, DeletingAFilmGivesItsSecondsBackAndRemovesItsFiles)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"owls.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 90), std::nullopt);
    video_testing::VideoBackend backend(dir.filePath(u"data"_s));
    const auto owner = runTask(backend.app().auth().createUserWithEmailAndPassword(u"owner@example.com"_s, u"secret1"_s));
    ASSERT_TRUE(owner.has_value());
    const QString ownerUid = owner->user.uid;
    backend.seedTeam(u"T1"_s, ownerUid);
    backend.setDocument(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"mode"_s, u"flag"_s}, {u"opponent"_s, u"Owls"_s}});
    // 12510 seconds are in use before the upload. The clip adds about 90, which makes 12600, or
    // 3.5 hours.
    backend.setDocument(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 12510.0}, {u"storageCapSeconds"_s, 72000.0}});

    const QByteArray bytes = video_testing::readAll(clip);
    const auto made = backend.call(u"createFilmUploadUrl"_s,
                                   {{u"title"_s, u"Owls film"_s},
                                    {u"assetType"_s, u"game"_s},
                                    {u"fileName"_s, u"owls.mp4"_s},
                                    {u"sizeBytes"_s, bytes.size()},
                                    {u"gameId"_s, u"g1"_s},
                                    {u"teamId"_s, u"T1"_s}},
                                   ownerUid);
    ASSERT_TRUE(made.result) << made.message.toStdString();
    const QString videoId = made.result->value(u"videoId"_s).toString();
    QNetworkAccessManager network;
    // Sends the whole clip in one request: the range runs from 0 to the size less one, because its
    // end is inclusive. Status 201 says the upload is complete.
    const auto reply = video_testing::httpSend(network, "PUT", QUrl(made.result->value(u"uploadUrl"_s).toString()),
                                               {{"Content-Range", video_testing::rangeText(0, bytes.size() - 1, bytes.size())}},
                                               bytes);
    ASSERT_EQ(reply.status, 201);
    // Packaging a real video takes time, hence the limit of two minutes in place of the usual one.
    ASSERT_TRUE(waitUntil(
        [&] { return backend.document(u"teams/T1/videos/"_s + videoId).value(u"status"_s) == u"ready"_s; }, 120000));
    const QVariantMap stored = backend.document(u"teams/T1/videos/"_s + videoId);
    const double counted = stored.value(u"storageSeconds"_s).toDouble();
    // The length is measured from the packaged video and may differ a little from the 90 seconds
    // asked for.
    ASSERT_NEAR(counted, 90.0, 0.5);
    const QDir assetFolder(QDir(dir.filePath(u"data"_s)).filePath(u"video/assets/"_s + stored.value(u"muxAssetId"_s).toString()));
    // Checked now so that the folder's absence at the end proves a deletion and not a wrong path.
    ASSERT_TRUE(assetFolder.exists());

    FilmService film(backend.app());
    TeamService teams(backend.app());
    StorageTabWindow window(film, teams, u"T1"_s, {StorageRecovery::offered, {}, {}});
    CloudStorageModel* model = window.tab->controller()->rows();
    ASSERT_TRUE(waitUntil([&] { return model->rowOf(u"film:"_s + videoId) >= 0; }));
    // The ledger comes apart from the films, so the bar may still be empty when the row is there.
    ASSERT_TRUE(waitUntil([&] { return window.tab->storageBar()->look().has_value(); }));
    const cloud_storage::BarLook look = *window.tab->storageBar()->look();
    EXPECT_EQ(look.summary, u"3.5h of 20h used"_s);
    EXPECT_EQ(look.stateColor, QColor::fromRgba(cloud_storage::kGreen));
    EXPECT_TRUE(look.warningLine.isEmpty());
    EXPECT_EQ(model->at(model->rowOf(u"film:"_s + videoId)).title, u"Owls film"_s);

    PopupMenu* menu = window.clickRowMenu(videoId);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(clickMenuItem(menu, u"Delete from the video service"_s));
    AppDialog* dialog = window.dialog(u"storageDeleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Gathers the text of every label, so the checks below do not depend on how the dialog
    // arranges its lines.
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            all.append(label->text());
        }
        return all;
    }();
    EXPECT_TRUE(texts.contains(u"Delete \"Owls film\"?"_s)) << texts.join(u'\n').toStdString();
    // The 1 counts the game g1 the film was uploaded for, and about 90 seconds are shown as 2
    // whole minutes.
    EXPECT_TRUE(texts.contains(u"This removes the film from the video service and every game using it (1) and frees 2 "
                               u"minutes. This can't be undone."_s))
        << texts.join(u'\n').toStdString();
    auto* confirm = dialog->findChild<AppButton*>(u"storage-delete-confirm"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), u"Delete from the video service"_s);
    QTest::mouseClick(confirm, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return model->rowOf(u"film:"_s + videoId) < 0; }, 10000));
    // The row goes when the record does; the files are waited for separately, since they may be
    // removed later.
    ASSERT_TRUE(waitUntil([&] { return !assetFolder.exists(); }, 10000));
    // The exact figure is compared here because the bar cannot tell the difference: 12510 seconds
    // are 3.475 hours, which also reads 3.5h.
    EXPECT_NEAR(backend.document(u"filmTeams/T1"_s).value(u"storageUsedSeconds"_s).toDouble(), 12510.0, 1e-6);
    ASSERT_TRUE(waitUntil([&] { return window.tab->storageBar()->look()->summary == u"3.5h of 20h used"_s; }));
    // Deleting a film takes it out of the game but leaves the game's own record in place.
    EXPECT_TRUE(backend.exists(u"teams/T1/games/g1"_s));
    EXPECT_EQ(window.tab->assetCount()->text(), u"0 assets in the cloud"_s);
    EXPECT_EQ(window.tab->message()->text(), u"Nothing in the cloud yet. Upload a game to start."_s);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join(u'\n').toStdString();
}

TEST_F(CloudStorageTabTest, RowsReachedWithTheKeyboardScrollIntoView)
{
    QList<QPair<QString, QVariantMap>> videos;
    // Sixty films, k10 to k69, all in g1 and with creation times before those of v0 to v5, so they
    // are listed after v5, v3 and v1 in the same group.
    for (int i = 10; i < 70; ++i) {
        videos.append({u"teams/T1/videos/k%1"_s.arg(i),
                       {{u"teamId"_s, u"T1"_s}, {u"assetType"_s, u"game"_s}, {u"fileName"_s, u"k%1.mp4"_s.arg(i)},
                        {u"status"_s, u"ready"_s}, {u"gameIds"_s, QVariantList{u"g1"_s}},
                        {u"createdAt"_s, timestampAt(1'600'000'000'000LL + i)}}});
    }
    seedMany(videos);
    auto window = open();
    // The six films of the fixture and these sixty, with three headings.
    ASSERT_TRUE(waitUntil([&] { return window->tab->controller()->rows()->rowCount() == 66 + 3; }));
    // The rows just arrived: the tab lays them out (and the scroll area takes their height) in the
    // event loop's next pass, as it has long done before a coach's first key press.
    runUntilIdle();
    QScrollArea* scroll = window->tab->scrollArea();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    window->rows()->setFocus();
    // Forty presses, with headings stepped over, pass v4, v2, v5, v3 and v1 and then 35 of the new
    // films, ending on k35, far below the first screen.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(window->rows(), Qt::Key_Down);
    }
    const QRect current = window->rows()->rowRect(window->rows()->currentRow());
    // The visible part of the list in the list's own coordinates, the same that rowRect uses, so
    // the two can be compared directly.
    const QRect shown(window->rows()->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(shown.contains(current)) << current.y() << " not in " << shown.y() << ".." << shown.bottom();
}

TEST_F(CloudStorageTabTest, ABarFollowingTheTeamShowsEveryChangeOfItsLedger)
{
    KitTestWindow window(Brightness::dark, {480, 200});
    // Built with a watch and a team, the bar follows the ledger by itself; no setLedger call is
    // needed.
    auto* bar = new FilmStorageBar(film.watch(), u"T1"_s, window.window());
    ASSERT_TRUE(waitUntil([&] { return bar->look().has_value(); }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->look()->summary, u"3.5h of 20h used"_s);
    // The backend counts a new film, then gives storage back.
    const struct {
        double used;
        const char* summary;
        QString line;
    } steps[] = {
        {60000, "16.7h of 20h used", u"Running low on storage"_s},
        {72000, "20.0h of 20h used", u"Storage full — delete clips or footage to free space"_s},
        {3600, "1.0h of 20h used", {}},
    };
    for (const auto& step : steps) {
        seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, step.used}, {u"storageCapSeconds"_s, 72000.0}});
        // Each write is waited for by its summary, which differs from step to step, so the warning
        // line below belongs to the new ledger.
        ASSERT_TRUE(waitUntil([&] { return bar->look()->summary == QString::fromUtf8(step.summary); })) << step.summary;
        EXPECT_EQ(bar->look()->warningLine, step.line) << step.summary;
    }
    // A team without a ledger reads nothing used of 20 hours.
    auto* other = new FilmStorageBar(window.window());
    signInAs("outsider");
    // A bar made without a team starts following later through this call, with the same result as
    // the constructor that takes one.
    other->follow(film.watch(), u"T2"_s);
    ASSERT_TRUE(waitUntil([&] { return other->look().has_value(); }));
    EXPECT_EQ(other->look()->summary, u"0.0h of 20h used"_s);
    EXPECT_EQ(other->look()->stateColor, QColor::fromRgba(cloud_storage::kGreen));
}
