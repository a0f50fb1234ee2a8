// Drawing over film on an embedded backend: every save, delete and export goes through the film
// services under the access rules, and what the coach sees afterwards matches what was stored.

#include <app/controllers/film/telestration_controller.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/share_service.h>
#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/frame_export_doubles.h>

#include <platform/documents/query_snapshot.h>

#include <tests/support/test_support.h>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// These tests drive a TelestrationController that make() wires to a drawings service, a playback
// service, a counting share double and a fixed painting function. A drawing opens with begin(),
// takes strokes, and ends through save(), cancel() or deleteEditing(); exportFrame() runs apart
// from that cycle. Writes finish asynchronously, so the tests wait before they read the collection
// back as text rows through storedDrawings(). Failures gather in m_messages, whether they come
// through the callback or the signal. The services and the store are shared by each controller
// made within a test, so looping tests clear what the previous case left.
QByteArray frameAnswer(const QByteArray& statusLine)
{
    return httpAnswer(statusLine, "frame");
}

// The points are one flat list, so x = 0.5 gives 0.5, 0.2, 0.6, 0.3. The tests tell strokes apart
// by tool and count, since storedDrawings() does not read colour, width or points.
AnnotationStroke stroke(const QString& tool, double x)
{
    AnnotationStroke s;
    s.tool = tool;
    s.color = u"#FFEB3B"_s;
    s.width = 4.0;
    s.points = {x, 0.2, x + 0.1, 0.3};
    return s;
}

} // namespace

// The service members are built by their initializers, before SetUp() runs, so app() has to work
// as soon as the base fixture is constructed.
class TelestrationControllerTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        // The coach is the user whose writes the rules accept. Tests that need a refusal sign in
        // as the player afterwards.
        signInAs("coach");
    }

    void TearDown() override
    {
        // The controller's callbacks capture this fixture and append to m_messages. That list is
        // declared after m_controller and would be destroyed before it, so the controller is ended
        // here, while the list and the base fixture still stand.
        m_controller.reset();
        FilmTeamFixture::TearDown();
    }

    // The controller over game g1 ("vs Eagles") of team T1, drawing on video v1, whose play c1
    // runs from 10 s to 20 s; frames come from `frames`.
    TelestrationController& make(const FixedAnswerServer* frames = nullptr)
    {
        FilmPlaybackService::Backend backend;
        // The token is answered on the spot without calling any function. The lambda captures
        // nothing, so its coroutine depends on no state that could go away before it is resumed.
        backend.callTokenFunction = [](QVariantMap) -> QCoro::Task<QVariantMap> { co_return QVariantMap{{u"token"_s, u"tok"_s}}; };
        backend.streamBase = [] { return u"http://127.0.0.1:9/stream/"_s; };
        // The base is copied into the callback below, so the callback never reads `frames` later.
        // The server itself still has to live until an export that uses it has ended.
        const QString imageBase = frames != nullptr ? frames->imageBase() : u"http://127.0.0.1:9/image/"_s;
        backend.imageBase = [imageBase] { return imageBase; };

        TelestrationController::Dependencies deps;
        deps.teamId = u"T1"_s;
        deps.gameId = u"g1"_s;
        deps.gameTitle = u"vs Eagles"_s;
        deps.drawings = m_drawings;
        deps.playback = std::make_shared<FilmPlaybackService>(std::move(backend), nullptr);
        deps.share = m_share;
        deps.network = m_network;
        // Frame bytes and strokes are ignored and the same bytes come back each time, so the
        // export tests check the path from fetch to share and not the painting.
        deps.compose = [](const QByteArray&, const QList<AnnotationStroke>&) { return AnnotatedFramePng{"png", {}}; };
        deps.video = [] {
            FilmVideo video;
            video.id = u"v1"_s;
            video.muxPlaybackId = u"pb-v1"_s;
            video.status = FilmVideoStatus::ready;
            return std::optional<FilmVideo>(video);
        };
        // The play is half open: 10.0 belongs to c1 and 20.0 does not. A drawing at 15 s is
        // therefore stored with c1, while those at 30 s and 40 s are stored with no play.
        deps.cutAt = [](double t) { return t >= 10.0 && t < 20.0 ? std::optional<QString>(u"c1"_s) : std::nullopt; };
        // This callback and the signal connected below fill the same list. A failure reported
        // through both would count twice and break the checks that expect exactly one message.
        deps.onFailure = [this](const QString& text) { m_messages.append(text); };
        // A second call builds the new controller and then destroys the old one, so a reference
        // returned by an earlier make() must not be used afterwards.
        m_controller = std::make_unique<TelestrationController>(std::move(deps));
        QObject::connect(m_controller.get(), &TelestrationController::messageRequested,
                         [this](const QString& text) { m_messages.append(text); });
        return *m_controller;
    }

    // A saved drawing at 30 s with one stroke.
    FilmAnnotation stored30()
    {
        // The write goes through the service, so a user allowed to write must be signed in at this
        // point; the test about refused writes calls this before it switches to the player. 30 s
        // lies outside the play, hence no cut.
        const QString id = run(m_drawings->createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, std::nullopt, 30.0,
                                                            {stroke(u"pen"_s, 0.5)}));
        // The annotation is put together by hand instead of being read back, so its time and
        // strokes must stay equal to the ones passed to createAnnotation() above.
        FilmAnnotation annotation;
        annotation.id = id;
        annotation.timeSec = 30.0;
        annotation.strokes = {stroke(u"pen"_s, 0.5)};
        return annotation;
    }

    // The stored drawings as "time|cut|tools".
    QStringList storedDrawings()
    {
        QStringList rows;
        // The collection is read directly and not through the drawings service, so the check does
        // not lean on the code under test. A read without a result counts as no documents.
        const std::optional<platform::QuerySnapshot> snapshot =
            testing_support::runTask(backend().collection(u"filmAnnotations"_s).get());
        for (const platform::DocumentSnapshot& doc : snapshot.value_or(platform::QuerySnapshot()).documents()) {
            const QVariantMap data = doc.data();
            QStringList tools;
            for (const QVariant& s : data.value(u"strokes"_s).toList()) {
                tools.append(s.toMap().value(u"tool"_s).toString());
            }
            // A drawing without a play has an empty middle part: a line drawn at 40 s reads
            // "40||line". Tools keep the order in which the strokes are stored.
            rows.append(QString::number(data.value(u"timeSec"_s).toDouble()) + u'|'
                        + data.value(u"cutId"_s).toString() + u'|' + tools.join(u','));
        }
        // The rows are sorted as text, so expected lists must be written in that order too, with
        // "15|c1|arrow" before "30||pen".
        rows.sort();
        return rows;
    }

    // Cases in a loop share one store, so leftovers would show up in the next case's rows. A
    // failing ASSERT here leaves this helper but not the test that called it.
    void clearDrawings()
    {
        const std::optional<platform::QuerySnapshot> all =
            testing_support::runTask(backend().collection(u"filmAnnotations"_s).get());
        for (const platform::DocumentSnapshot& doc : all.value_or(platform::QuerySnapshot()).documents()) {
            ASSERT_TRUE(testing_support::runTask(backend().doc(u"filmAnnotations/"_s + doc.id()).remove()));
        }
    }

    // Waits until the save or delete in flight has ended.
    void settle()
    {
        // When nothing is being written, as after cancel(), the condition already holds. This
        // suits only waits on the current drawing; once another has begun, the test has to watch
        // the store and the messages instead.
        ASSERT_TRUE(waitUntil([&] { return !m_controller->isSaving(); }));
    }

    std::shared_ptr<FilmDrawingsService> m_drawings = std::make_shared<FilmDrawingsService>(app());
    std::shared_ptr<CountingShare> m_share = std::make_shared<CountingShare>();
    std::shared_ptr<QNetworkAccessManager> m_network = std::make_shared<QNetworkAccessManager>();
    std::unique_ptr<TelestrationController> m_controller;
    QStringList m_messages;
};

// Draw, then save, cancel or delete: the drawing closes and the store holds what the coach left.
TEST_F(TelestrationControllerTest, EveryWayADrawingEndsStoresWhatTheCoachLeft)
{
    // With editSaved the case opens the drawing from stored30(), otherwise a new one at the time
    // `at`. `act` must end the drawing, and `stored` is the whole collection afterwards, not just
    // the drawing touched.
    struct Case {
        const char* name;
        bool editSaved;
        double at;
        std::function<void(TelestrationController&)> act;
        QStringList stored;
    };
    const Case cases[] = {
        {"a new drawing inside a play is created with that play", false, 15.0,
         [](TelestrationController& t) {
             t.addStroke(stroke(u"arrow"_s, 0.1));
             t.addStroke(stroke(u"circle"_s, 0.3));
             t.save();
         },
         {u"15|c1|arrow,circle"_s}},
        {"a new drawing between plays is created with none", false, 40.0,
         [](TelestrationController& t) {
             t.addStroke(stroke(u"line"_s, 0.1));
             t.save();
         },
         {u"40||line"_s}},
        {"a new drawing without strokes writes nothing", false, 15.0, [](TelestrationController& t) { t.save(); }, {}},
        {"undo and clear leave a new drawing empty: nothing is written", false, 15.0,
         [](TelestrationController& t) {
             t.addStroke(stroke(u"pen"_s, 0.1));
             t.addStroke(stroke(u"pen"_s, 0.2));
             t.undoStroke();
             t.clearStrokes();
             t.save();
         },
         {}},
        {"cancel writes nothing", false, 15.0,
         [](TelestrationController& t) {
             t.addStroke(stroke(u"pen"_s, 0.1));
             t.cancel();
         },
         {}},
        {"a saved drawing edited is updated at its own time", true, 30.0,
         [](TelestrationController& t) {
             t.addStroke(stroke(u"arrow"_s, 0.1));
             t.save();
         },
         {u"30||pen,arrow"_s}},
        {"a saved drawing emptied and saved is deleted", true, 30.0,
         [](TelestrationController& t) {
             t.clearStrokes();
             t.save();
         },
         {}},
        {"a saved drawing deleted is gone", true, 30.0, [](TelestrationController& t) { t.deleteEditing(); }, {}},
        {"a saved drawing cancelled stays as it was", true, 30.0,
         [](TelestrationController& t) {
             t.clearStrokes();
             t.cancel();
         },
         {u"30||pen"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDrawings();
        TelestrationController& t = make();
        // The saved drawing must be created after clearDrawings(), which would otherwise remove it
        // before it is opened.
        const std::optional<FilmAnnotation> saved = c.editSaved ? std::optional(stored30()) : std::nullopt;
        t.begin(c.at, saved);
        ASSERT_TRUE(t.isDrawing());
        // Opening a saved drawing loads its strokes, here the one pen stroke. That is why adding
        // an arrow later stores "pen,arrow" and not just "arrow".
        EXPECT_EQ(t.strokes().size(), saved ? 1 : 0);
        c.act(t);
        settle();
        EXPECT_FALSE(t.isDrawing());
        EXPECT_TRUE(t.strokes().isEmpty());
        EXPECT_EQ(storedDrawings(), c.stored);
        // The messages are not cleared between cases, so one stray message would fail this case
        // and those after it.
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    }
}

// Tool, colour and width apply to the strokes to come and outlast every drawing.
TEST_F(TelestrationControllerTest, ToolColourAndWidthStayChosenAcrossDrawings)
{
    TelestrationController& t = make();
    // The choices are made before any drawing is open, so begin() has to take them over instead of
    // starting from defaults.
    t.setTool(u"circle"_s);
    t.setColor(u"#F44336"_s);
    t.setWidth(8.0);
    t.begin(15.0);
    t.addStroke(stroke(u"circle"_s, 0.1));
    t.save();
    // The first drawing has been stored and closed before the next begins, so the checks below see
    // what outlasts a finished save.
    settle();
    t.begin(40.0);
    EXPECT_EQ(t.drawing().tool, u"circle"_s);
    EXPECT_EQ(t.drawing().color, u"#F44336"_s);
    EXPECT_EQ(t.drawing().width, 8.0);
    // No stroke lands on a closed drawing.
    t.cancel();
    t.addStroke(stroke(u"pen"_s, 0.1));
    EXPECT_TRUE(t.strokes().isEmpty());
}

// A write the rules refuse shows why; the drawing stays open with its strokes, ready to try again.
TEST_F(TelestrationControllerTest, AWriteThatFailsShowsWhyAndKeepsTheDrawingWithItsStrokes)
{
    // The drawing is stored while the coach is still signed in; the player could not create it.
    const FilmAnnotation saved = stored30();
    signInAs("player");
    struct Case {
        const char* name;
        std::optional<FilmAnnotation> editing;
        std::function<void(TelestrationController&)> act;
        QString message;
    };
    // Messages are compared by their start, because the reason for the refusal follows the colon.
    const Case cases[] = {
        {"saving a new drawing", std::nullopt, [](TelestrationController& t) { t.save(); }, u"Couldn't save the drawing: "_s},
        {"saving an edited drawing", saved, [](TelestrationController& t) { t.save(); }, u"Couldn't save the drawing: "_s},
        {"deleting the drawing edited", saved, [](TelestrationController& t) { t.deleteEditing(); }, u"Couldn't delete: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one message, so those of the case before must go first.
        m_messages.clear();
        TelestrationController& t = make();
        t.begin(15.0, c.editing);
        t.addStroke(stroke(u"arrow"_s, 0.1));
        // The count is taken just before the write: one stroke for a new drawing, two for the
        // saved one, whose pen stroke was loaded before the arrow was added.
        const QList<AnnotationStroke> drawn = t.strokes();
        c.act(t);
        settle();
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages.first().startsWith(c.message)) << m_messages.first().toStdString();
        EXPECT_TRUE(t.isDrawing());
        EXPECT_EQ(t.strokes().size(), drawn.size());
        // A new drawing must still count as new and an edited one as edited, so that a second try
        // creates or updates as the first would have.
        EXPECT_EQ(t.drawing().editing.has_value(), c.editing.has_value());
    }
    // One check after the loop covers the three refused writes: the store still holds the coach's
    // drawing with its single pen stroke and nothing besides.
    EXPECT_EQ(storedDrawings(), QStringList{u"30||pen"_s});
}

// The item (cut) on screen moved on while a write was pending: the drawing begun for it keeps its
// strokes, whatever became of the earlier write, and a failure of that write is still shown.
TEST_F(TelestrationControllerTest, AWriteEndingAfterAnotherDrawingBeganLeavesThatDrawingAlone)
{
    // `stored` lists the collection after the earlier write has ended. The "30||pen" row comes
    // from stored30(), which runs in each case, so it is missing only where the case deletes it.
    struct Case {
        const char* name;
        const char* user;
        bool deleteSaved;
        QStringList stored;
        int messages;
    };
    const Case cases[] = {
        {"a save that lands", "coach", false, {u"15|c1|arrow"_s, u"30||pen"_s}, 0},
        {"a save refused", "player", false, {u"30||pen"_s}, 1},
        {"a delete that lands", "coach", true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left the player signed in, and clearing the store and
        // creating the saved drawing both need the coach.
        signInAs("coach");
        m_messages.clear();
        clearDrawings();
        const FilmAnnotation saved = stored30();
        signInAs(c.user);
        TelestrationController& t = make();
        if (c.deleteSaved) {
            t.begin(30.0, saved);
            t.deleteEditing();
        } else {
            t.begin(15.0);
            t.addStroke(stroke(u"arrow"_s, 0.1));
            t.save();
        }
        // The event loop has not been run since the write began, so it is still pending. Were it
        // over already, the case would no longer test a write that ends late.
        ASSERT_TRUE(t.isSaving());
        // The next cut's drawing, begun while the write is pending.
        t.begin(40.0);
        // The circle differs from the arrow and the pen used before, so its survival shows that
        // these are the new drawing's strokes.
        t.addStroke(stroke(u"circle"_s, 0.6));
        // The end of the earlier write is read from its effects: a changed store when it lands, a
        // message when it is refused. isSaving() would not do, since it has to be false for the
        // new drawing in any case.
        ASSERT_TRUE(waitUntil([&] { return storedDrawings() == c.stored && m_messages.size() == c.messages; }));
        // Events still queued get their turn before the checks, so that a late answer that closed
        // or emptied the new drawing would be noticed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(t.isDrawing());
        EXPECT_FALSE(t.isSaving());
        // After the delete case this also shows that the new drawing did not take over the saved
        // one that was being edited.
        EXPECT_FALSE(t.drawing().editing.has_value());
        EXPECT_EQ(t.drawing().timeSec, 40.0);
        ASSERT_EQ(t.strokes().size(), 1);
        EXPECT_EQ(t.strokes().first().tool, u"circle"_s);
        if (c.messages > 0) {
            EXPECT_TRUE(m_messages.first().startsWith(u"Couldn't save the drawing: "_s)) << m_messages.first().toStdString();
        }
    }
}

// The frame under a drawing is fetched, painted and shared under the game's name and the time; a
// frame that cannot be fetched shares nothing and says why. One export runs at a time.
TEST_F(TelestrationControllerTest, AnExportSharesThePaintedFrameOnceOrSaysWhyItCouldNot)
{
    // `shared` holds the file names offered and `messages` the full texts shown. Each case fills
    // one and leaves the other empty.
    struct Case {
        const char* name;
        QByteArray answer;
        QStringList shared;
        QStringList messages;
    };
    // 83.4 s is one minute and 23 whole seconds, which gives "1-23", and the space in the title
    // "vs Eagles" becomes an underscore.
    const Case cases[] = {
        {"a frame that comes", frameAnswer("200 OK"), {u"vs_Eagles_1-23.png"_s}, {}},
        {"a frame that is missing", frameAnswer("404 Not Found"), {}, {u"Couldn't export the frame: Frame fetch failed (404)"_s}},
    };
    // The export works from the annotation passed to it: it is neither stored nor opened with
    // begin().
    FilmAnnotation drawing;
    drawing.id = u"a1"_s;
    drawing.timeSec = 83.4;
    drawing.strokes = {stroke(u"arrow"_s, 0.2)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_share->names.clear();
        m_messages.clear();
        // The server is made before the controller that fetches from it and lives to the end of
        // the pass, which the wait below makes longer than the export.
        FixedAnswerServer frames(c.answer);
        TelestrationController& t = make(&frames);
        t.exportFrame(drawing);
        EXPECT_TRUE(t.isExporting());
        // This second call comes while the first is running. It must add neither a name nor a
        // message, which the exact comparisons below would reveal.
        t.exportFrame(drawing);
        ASSERT_TRUE(waitUntil([&] { return !t.isExporting(); }));
        EXPECT_EQ(m_share->names, c.shared);
        EXPECT_EQ(m_messages, c.messages);
    }
}

// Closing the screen while a save and an export are under way: each keeps the services it runs on
// until it ends, the save still lands, and no frame is offered once the screen has gone.
TEST_F(TelestrationControllerTest, WorkLeftRunningHoldsItsServicesAndOffersNothingOnceGone)
{
    FixedAnswerServer frames(frameAnswer("200 OK"));
    TelestrationController& t = make(&frames);
    FilmAnnotation drawing;
    drawing.id = u"a1"_s;
    drawing.timeSec = 83.4;
    drawing.strokes = {stroke(u"arrow"_s, 0.2)};
    t.begin(15.0);
    t.addStroke(stroke(u"arrow"_s, 0.1));
    t.save();
    t.exportFrame(drawing);
    // Both pieces of work must be in flight before the owners are dropped, or the checks on what
    // keeps the services alive would prove nothing.
    ASSERT_TRUE(t.isSaving());
    ASSERT_TRUE(t.isExporting());

    QStringList offered;
    // The test gives up its own hold on the share below, so offers are logged to a list that
    // outlives it.
    m_share->log = &offered;
    // Weak pointers watch the services without keeping them, so expired() tells whether anyone
    // else still does.
    const std::weak_ptr<FilmDrawingsService> drawings = m_drawings;
    const std::weak_ptr<CountingShare> share = m_share;
    const std::weak_ptr<QNetworkAccessManager> network = m_network;
    m_drawings.reset();
    m_share.reset();
    m_network.reset();
    // The test's own pointers go first and the controller last. From here only the running save
    // and export can hold the services, and `t` no longer refers to a living object.
    m_controller.reset();
    EXPECT_FALSE(drawings.expired());
    EXPECT_FALSE(share.expired());
    EXPECT_FALSE(network.expired());

    // Expiry of all three shows that the work has ended and let go of what it held. A service kept
    // for good would make this wait fail.
    ASSERT_TRUE(waitUntil([&] { return drawings.expired() && share.expired() && network.expired(); }));
    // The save was begun before the controller went, and its row with play c1 shows that it was
    // carried through without it.
    EXPECT_EQ(storedDrawings(), QStringList{u"15|c1|arrow"_s});
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}
