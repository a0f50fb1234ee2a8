// A window that shows the film player kit without a film screen, for looking at it by hand (under
// Xvfb or on a desktop): a scripted video player's picture in the video box under the hold-to-speed
// layer, the cut strip with a few hundred cuts beneath it, the side and red-zone controls, and the
// key scheme, whose calls are written to standard output. The picture moves on its own so that the
// playhead and the hold speed can be watched.
//
// Telestration: "Draw" pauses the picture and lays the drawing canvas over it with its toolbar;
// "Save" keeps the drawing, which the overlay then shows over the moving picture; "Export frame"
// paints the drawing over the frame on screen and offers the PNG through the desktop's save dialog.
// The film sheets open on an embedded backend in a temporary folder, seeded with a film team, a
// game's cuts, watch summaries, tags and a tape. It is no test and runs until its window closes.

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>
#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/models/film/annotated_frame.h>
#include <app/models/film/game.h>
#include <app/navigation/navigator.h>
#include <app/render/telestrator_painter.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_watch_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/desktop_share_service.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/film/add_to_tape_sheet.h>
#include <app/widgets/film/annotation_overlay.h>
#include <app/widgets/film/game_viewers_sheet.h>
#include <app/widgets/film/tags_sheet.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/telestrator_toolbar.h>
#include <app/widgets/film/trim_sheet.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/side_and_red_zone_controls.h>
#include <app/widgets/film/video_surface.h>

#include <tests/app/support/sample_film_strip.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <tests/support/doubles/fake_video_player.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QImage harnessPicture(QSize size, double seconds)
{
    // A new QImage holds undefined pixels; the gradient fill below has to cover the whole
    // rectangle.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 90, 40));
    gradient.setColorAt(1, QColor(40, 140, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 4));
    for (int yard = 1; yard < 10; ++yard) {
        // Multiplies before dividing so that widths not divisible by ten keep their precision. For
        // a width of 1280 the lines stand at 128, 256 and so on up to 1152, with none on the
        // edges.
        const int x = yard * size.width() / 10;
        painter.drawLine(x, 0, x, size.height());
    }
    painter.setFont(QFont(u"Roboto"_s, 48, QFont::Bold));
    // The time is the one part that changes from frame to frame, with one decimal: 12.34 is shown
    // as "12.3 s".
    painter.drawText(image.rect(), Qt::AlignCenter, u"%1 s"_s.arg(seconds, 0, 'f', 1));
    return image;
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Standard output is usually buffered in blocks when it goes to a pipe or file, so without the
    // flush the lines would arrive late there.
    std::fflush(stdout);
}

// Blocks until the task is done while events keep being handled, and drops its result. The task is
// moved along because it cannot be copied.
template <typename T>
void settle(QCoro::Task<T> task)
{
    QCoro::waitFor(std::move(task));
}

// A film team on an embedded backend: the signed-in coach, a player who watched, a viewer who
// left, three cuts of game g1 with watch seconds, the system tags and one tape.
std::unique_ptr<platform::CloudApp> seededBackend(const QString& folder)
{
    platform::CloudApp::Options options;
    options.dataDirectory = folder;
    options.useDefaultSettings = true;
    // The cheapest password hash keeps creating the account from slowing down each start.
    options.hashCost = platform::PasswordHasher::Cost::minimal();
    // Connectivity comes from the test double, so the state of the desktop's network does not
    // enter into it.
    options.connectivity = std::make_shared<platform::FakeConnectivity>();
    QString error;
    std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
    if (!app) {
        say(u"backend: "_s + error);
        // The pointer is null here; main takes that as the sign to end with exit code 1.
        return app;
    }
    // Comes before the documents because the new account's uid becomes the team's ownerId and
    // names its member document.
    const auto credential = QCoro::waitFor(app->auth().createUserWithEmailAndPassword(u"coach@example.com"_s, u"secret1"_s));
    const QString coach = credential.user.uid;
    platform::DocumentStore db = app->privilegedFirestore();
    // Waits for each write before the next one starts, so the documents are stored in the order
    // written here.
    const auto set = [&db](const QString& path, const QVariantMap& data) { settle(db.doc(path).set(data)); };
    // Holds a time one hour back, 3600000 ms before the start. The watch seconds below belong
    // together and should be changed together: 245 for p1 and 167 for the viewer who left make the
    // total of 412, and p1's 140 on c1 and 105 on c2 make those 245.
    const QVariant now = QVariant::fromValue(platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch() - 3600000));
    set(u"teams/T1"_s, {{u"ownerId"_s, coach}, {u"name"_s, u"Hawks"_s}});
    set(u"teams/T1/members/"_s + coach, {{u"uid"_s, coach}, {u"role"_s, u"owner"_s}, {u"displayName"_s, u"Casey Coach"_s}});
    set(u"teams/T1/members/p1"_s, {{u"uid"_s, u"p1"_s}, {u"role"_s, u"coach"_s}, {u"displayName"_s, u"Sam Rivera"_s}});
    set(u"teams/T1/members/p2"_s, {{u"uid"_s, u"p2"_s}, {u"role"_s, u"player"_s}, {u"displayName"_s, u"Jo Park"_s}});
    // Gives cuts from 12 to 20.5, 24 to 32.5 and 36 to 44.5 seconds. Just the second has a name,
    // so the sheets also meet cuts without one.
    for (int i = 1; i <= 3; ++i) {
        set(u"filmCuts/c%1"_s.arg(i), {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v1"_s},
                                        {u"startSec"_s, i * 12.0}, {u"endSec"_s, i * 12.0 + 8.5},
                                        {u"name"_s, i == 2 ? u"Trips right"_s : QString()},
                                        {u"tags"_s, QVariantList{u"down_%1"_s.arg(i), u"red_zone"_s}}});
    }
    set(u"filmWatch/T1/summary/g1"_s,
        {{u"gameId"_s, u"g1"_s}, {u"totalSeconds"_s, 412.0},
         {u"viewers"_s, QVariantMap{{u"p1"_s, QVariantMap{{u"secondsWatched"_s, 245.0}, {u"sessions"_s, 3},
                                                          {u"cutsSeenIds"_s, QVariantList{u"c1"_s, u"c2"_s}},
                                                          {u"lastWatchedAt"_s, now}}},
                                    {u"gone"_s, QVariantMap{{u"secondsWatched"_s, 167.0}, {u"sessions"_s, 1},
                                                            {u"cutsSeenIds"_s, QVariantList{u"c3"_s}},
                                                            {u"lastWatchedAt"_s, now}}}}}});
    set(u"filmWatch/T1/summary/g1/cuts/c1"_s, {{u"cutId"_s, u"c1"_s}, {u"viewers"_s, QVariantMap{{u"p1"_s, 140.0}}}});
    set(u"filmWatch/T1/summary/g1/cuts/c2"_s, {{u"cutId"_s, u"c2"_s}, {u"viewers"_s, QVariantMap{{u"p1"_s, 105.0}}}});
    FilmCutsService cuts(*app);
    settle(cuts.ensureSystemTags(u"T1"_s));
    FilmTapesService tapes(*app);
    // The tape starts with c1 alone, which leaves c2 and c3 for the "Add to tape" button to add.
    settle(tapes.createTape(u"T1"_s, u"Red zone install"_s, {u"c1"_s}));
    return app;
}

// The frame is encoded because composeAnnotatedFrame is given image bytes here, not a QImage.
QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return bytes;
}

// Frame, strokes and name are taken by value because the coroutine can outlast the click that
// started it, and the drawing may change while the dialog is open. The share service is just
// pointed to and has to live until the export ends.
QCoro::Task<void> exportFrame(ShareService* share, QImage frame, QList<AnnotationStroke> strokes, QString name)
{
    const AnnotatedFramePng png = composeAnnotatedFrame(jpegOf(frame), strokes);
    if (!png.ok()) {
        say(u"export failed: "_s + png.error);
        co_return;
    }
    const QString mediaType = u"image/png"_s;
    try {
        // A cancelled dialog is an ordinary outcome; a failure arrives as a ShareError.
        const ShareOutcome outcome = co_await share->shareFile(png.bytes, mediaType, name);
        say(outcome == ShareOutcome::shared ? u"exported "_s + name : u"export cancelled"_s);
    } catch (const ShareError& error) {
        say(u"export failed: "_s + error.message());
    }
}

} // namespace

// The callbacks below capture main's locals by reference. They stay valid while the event loop
// runs, because main does not leave its scope before exec() returns.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    platform::FakeVideoPlayer player;
    // Two hours in seconds. The trim sheet and the strip's timeline are given the same 7200
    // further down and have to follow if it changes.
    player.setDuration(7200);
    player.setVideoSize({1280, 720});
    player.setFrameImage(harnessPicture({1280, 720}, 0));
    // Nothing waits for this task; it is kept in a named local so that it is not destroyed at the
    // end of the statement.
    QCoro::Task<bool> opening = player.open(QUrl(u"file:///harness.mp4"_s));
    Q_UNUSED(opening)

    QTemporaryDir backendFolder;
    // Declared after the temporary folder and before the services. Locals are destroyed in reverse
    // order, so the services go first, then the backend, and the folder is removed last.
    std::unique_ptr<platform::CloudApp> backend = seededBackend(backendFolder.path());
    if (!backend) {
        return 1;
    }
    FilmCutsService cutsService(*backend);
    FilmTapesService tapesService(*backend);
    FilmWatchService watchService(*backend);
    TeamService teamService(*backend);

    QWidget window;
    window.setWindowTitle(u"Film player kit"_s);
    window.resize(1100, 860);
    AppTheme::applyTo(&window, Brightness::dark);
    auto* windowColumn = new QVBoxLayout(&window);
    windowColumn->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(&window);
    windowColumn->addWidget(navigator);
    auto* page = new QWidget();
    navigator->setRootPage(page);
    new TransientMessageHost(&window);
    auto* column = new QVBoxLayout(page);

    // Shared between the hold layer, which sets it, and the playback timer, which multiplies its
    // step by it.
    double rate = 1.0;
    auto* surface = new VideoSurface();
    surface->setPlayer(&player);
    HoldToSpeed::Options options;
    options.aspectRatio = 16.0 / 9.0;
    options.onSpeed = [&rate](double speed) {
        rate = speed;
        say(u"speed %1"_s.arg(speed));
    };
    options.onRelease = [&rate] {
        rate = 1.0;
        say(u"release"_s);
    };
    options.onJumpBack = [&player](double seconds) {
        // Stops at the beginning: a jump of 10 seconds from second 3 lands on 0, not on -7.
        player.showFrameAt(std::max(0.0, player.position() - seconds));
        say(u"jump back %1"_s.arg(seconds));
    };
    options.onTap = [](QPointF) { say(u"tap"_s); };
    options.onSwipe = [](double velocity) { say(u"swipe %1"_s.arg(velocity)); };
    auto* layer = new HoldToSpeed(options, surface);
    column->addWidget(new FilmVideoBox(16.0 / 9.0, layer, 0.55));

    // Drawing: the overlay shows the saved drawing over the picture, the canvas lies over the
    // whole layer while drawing.
    struct Drawing {
        // The working copy. Draw fills it from the saved strokes, Cancel puts those back, and Save
        // makes it the saved drawing.
        QList<AnnotationStroke> strokes;
        // What the overlay shows and "Export frame" paints. It changes on Save and Delete alone.
        QList<AnnotationStroke> saved;
        QString tool = u"pen"_s;
        QString color = u"#FFEB3B"_s;
        double width = 4;
        // The mode switch: while it is true the canvas and toolbar are visible and the playback
        // timer skips its ticks.
        bool drawing = false;
    } drawing;
    auto* overlay = new AnnotationOverlay(surface);
    auto* canvas = new TelestratorCanvas(layer);
    canvas->hide();
    // Set further down, because the toolbar needs its callbacks first and those call showDrawing.
    // The lambda captures the pointer itself by reference, so it sees the later value but must not
    // run before then.
    TelestratorToolbar* toolbar = nullptr;
    // Pushes the whole drawing state into the canvas, overlay and toolbar. The callbacks change
    // the state and then call this, so the widgets never have to be read back.
    const auto showDrawing = [&] {
        canvas->setStrokes(drawing.strokes);
        canvas->setTool(drawing.tool);
        canvas->setColor(drawing.color);
        canvas->setStrokeWidth(drawing.width);
        canvas->setVisible(drawing.drawing);
        // Empty while drawing, since the canvas then shows the working copy, which began as these
        // same strokes; otherwise they would appear twice, and undone ones would stay visible.
        overlay->setStrokes(drawing.drawing ? QList<AnnotationStroke>() : drawing.saved);
        toolbar->setVisible(drawing.drawing);
        toolbar->setTool(drawing.tool);
        toolbar->setColor(drawing.color);
        toolbar->setStrokeWidth(drawing.width);
        // Also guards onUndo, which calls removeLast() without a check; that call needs a list
        // that is not empty.
        toolbar->setCanUndo(!drawing.strokes.isEmpty());
    };
    canvas->setOnStroke([&](const AnnotationStroke& stroke) {
        drawing.strokes.append(stroke);
        say(u"stroke %1 (%2 points)"_s.arg(stroke.tool).arg(stroke.pointCount()));
        showDrawing();
    });
    TelestratorToolbar::Callbacks bar;
    bar.onTool = [&](const QString& tool) { drawing.tool = tool; showDrawing(); };
    bar.onColor = [&](const QString& color) { drawing.color = color; showDrawing(); };
    bar.onWidth = [&](double width) { drawing.width = width; showDrawing(); };
    bar.onUndo = [&] { drawing.strokes.removeLast(); say(u"undo"_s); showDrawing(); };
    // Empties the working copy alone, so Cancel after Clear still brings the saved drawing back.
    bar.onClear = [&] { drawing.strokes.clear(); say(u"clear"_s); showDrawing(); };
    bar.onCancel = [&] { drawing.drawing = false; drawing.strokes = drawing.saved; say(u"cancel"_s); showDrawing(); };
    bar.onSave = [&] {
        drawing.drawing = false;
        drawing.saved = drawing.strokes;
        say(u"saved %1 strokes"_s.arg(drawing.saved.size()));
        showDrawing();
    };
    // Unlike Clear, this drops the saved strokes too and leaves drawing mode, so there is nothing
    // left to restore.
    bar.onDelete = [&] { drawing.drawing = false; drawing.strokes.clear(); drawing.saved.clear(); say(u"deleted"_s); showDrawing(); };
    toolbar = new TelestratorToolbar(bar);
    column->addWidget(toolbar);

    DesktopShareService share(std::make_unique<DesktopShareDialogs>(&window));
    auto* harnessActions = new QHBoxLayout();
    // Adds one button to the row. The button is also the connection's context, so the handler goes
    // away with it.
    const auto action = [&](const QString& label, const QString& key, std::function<void()> run) {
        auto* button = new AppButton(label, AppButton::Variant::tonal);
        button->setObjectName(key);
        QObject::connect(button, &QAbstractButton::clicked, button, std::move(run));
        harnessActions->addWidget(button);
    };
    // The ids have to match the seeded team T1 and game g1, or the sheets would find no cuts or
    // watch summary.
    const Game game = [] {
        Game g;
        g.id = u"g1"_s;
        g.teamId = u"T1"_s;
        g.opponent = u"Eagles"_s;
        return g;
    }();
    // Reads the cuts anew on each call, so a sheet opened after a trim shows the new times. It
    // blocks until the answer is there.
    const auto gameCuts = [&] { return QCoro::waitFor(cutsService.cutsForGame(u"T1"_s, u"g1"_s)); };
    action(u"Draw"_s, u"harness-draw"_s, [&] {
        drawing.drawing = true;
        drawing.strokes = drawing.saved;
        showDrawing();
    });
    action(u"Export frame"_s, u"harness-export"_s, [&] {
        // Starts the export without blocking the click. It paints the saved strokes, so strokes
        // not yet saved are missing from the picture.
        QCoro::connect(exportFrame(&share, player.currentFrame(), drawing.saved,
                                   annotatedFrameFileName(game.title(), player.position())),
                       &window, [] {});
    });
    action(u"Trim"_s, u"harness-trim"_s, [&] {
        TrimSheet::Callbacks trim;
        trim.onPreviewStart = [](double start) { say(u"preview start %1"_s.arg(start)); };
        trim.onPreviewEnd = [](double start, double end) { say(u"preview end %1 %2"_s.arg(start).arg(end)); };
        // Writes to c2 by its fixed id, while the sheet is opened on the second cut of the list.
        // The two agree as long as the list is in order of start time: 12, 24, 36.
        trim.onSave = [&cutsService](double start, double end) -> QCoro::Task<void> {
            FilmCutsService::CutUpdate update;
            update.startSec = start;
            update.endSec = end;
            co_await cutsService.updateCut(u"c2"_s, update);
            say(u"trimmed to %1 %2"_s.arg(start).arg(end));
        };
        // Index 1 goes with the number 2 because the numbers count from one. QList::value() gives
        // a default cut instead of failing when the list is shorter.
        QCoro::connect(showTrimSheet(page, gameCuts().value(1), 2, 7200, trim), &window, [] {});
    });
    action(u"Tags"_s, u"harness-tags"_s, [&] {
        QCoro::connect(showTagsSheet(page, gameCuts().value(0), 1, u"T1"_s, cutsService), &window, [] {});
    });
    action(u"Add to tape"_s, u"harness-add-to-tape"_s, [&] {
        QCoro::connect(showAddToTapeSheet(page, {u"c2"_s, u"c3"_s}, tapesService, u"T1"_s), &window,
                       [](const std::optional<QString>& tape) { say(u"added to tape "_s + tape.value_or(u"(none)"_s)); });
    });
    action(u"Who watched"_s, u"harness-viewers"_s, [&] {
        QCoro::connect(showGameViewersSheet(page, gameCuts(), watchService, teamService, game, u"T1"_s), &window, [] {});
    });
    harnessActions->addStretch(1);
    column->addLayout(harnessActions);

    // The strip reports a cut by its index, so the callback has to look it up in the same list
    // that setContent is given. These sample cuts are separate from the three in the backend.
    const QList<FilmCut> cuts = sample_film_strip::cuts();
    QList<double> markers;
    for (int i = 0; i < 20; ++i) {
        // Markers stand at 40, 400, 760 and so on; the last one, at 6880, is still within the 7200
        // seconds.
        markers.append(i * 360.0 + 40);
    }
    auto* strip = new CutTimeline(CutTimeline::Callbacks{
        [](double t) { say(u"marker %1"_s.arg(t)); },
        [&player, &cuts](qsizetype i) {
            player.showFrameAt(cuts.at(i).startSec);
            say(u"play cut %1"_s.arg(i));
        },
        [&player](double t) { player.showFrameAt(t); },
    });
    strip->setContent(markers, cuts, 12, CollapsedTimeline({{1000, 1400}}, 7200));
    column->addWidget(strip);

    auto* controls = new SideAndRedZoneControls(u"O"_s, true, false, nullptr, nullptr);
    column->addWidget(controls, 0, Qt::AlignLeft);
    column->addStretch(1);

    QList<QAction*> keys;
    const struct {
        FilmKey key;
        QString said;
    } keyed[] = {
        {FilmKey::playPause, u"key: play / pause"_s},
        {FilmKey::split, u"key: split"_s},
        {FilmKey::undo, u"key: undo"_s},
        {FilmKey::trimEndBack, u"key: trim end -0.5"_s},
        {FilmKey::trimEndForward, u"key: trim end 0.5"_s},
    };
    for (const auto& k : keyed) {
        QAction* command = makeCommand(&window, k.said, k.said);
        setFilmKey(command, k.key);
        // The handler holds its own copy of the text and does not depend on the loop's reference.
        QObject::connect(command, &QAction::triggered, &window, [said = k.said] { say(said); });
        keys.append(command);
    }
    new CommandShortcutScope(&window, keys, CommandShortcutScope::DisabledKeys::take);

    QTimer playback;
    QObject::connect(&playback, &QTimer::timeout, &window, [&] {
        // Skipping the tick is what pauses the picture while drawing; the timer itself runs on, so
        // playback resumes by itself afterwards.
        if (drawing.drawing) {
            return;
        }
        // The timer fires every 40 ms, so a step of 0.04 seconds is normal speed. At a rate of 2
        // each tick moves 0.08 seconds.
        const double next = player.position() + 0.04 * rate;
        // The picture is replaced before the player moves, so the frame then shown carries the new
        // time.
        player.setFrameImage(harnessPicture({1280, 720}, next));
        player.showFrameAt(next);
        // Takes the position from the player rather than from next, so the playhead follows what
        // the player reports.
        strip->setPositionSec(player.position());
    });
    playback.start(40);

    // Brings the widgets in line with the initial state before the window appears; without it the
    // toolbar would be visible from the start.
    showDrawing();
    window.show();
    return application.exec();
}
