// Exporting an annotated frame: the real video service's frame still fetched, painted and handed
// to the desktop's share form, and every failure failing before anything is shared.

#include <app/render/telestrator_painter.h>
#include <app/services/annotated_frame_export.h>
#include <app/services/film_playback_service.h>
#include <app/widgets/desktop_share_service.h>

#include <platform/auth/auth_service.h>

#include <tests/app/support/frame_export_doubles.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The save dialog, answering from a script and remembering what it was asked.
class ScriptedShareDialogs : public ShareDialogs {
public:
    // The list is borrowed: it must outlive the share service that owns this object, and the test
    // reads it after the export has ended.
    explicit ScriptedShareDialogs(std::optional<QString> answer, QStringList* asked)
        : m_answer(std::move(answer)), m_asked(asked)
    {
    }
    // The strings are taken by value, so the coroutine keeps its own copies however long it runs.
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath, QString defaultSuffix,
                                                       QString nameFilter) override
    {
        // Each question is recorded as one joined entry before it is answered, so a list that
        // stays empty proves that no dialog was opened.
        m_asked->append(suggestedPath + u'|' + defaultSuffix + u'|' + nameFilter);
        const std::optional<QString> answer = m_answer;
        co_return answer;
    }

private:
    std::optional<QString> m_answer;
    QStringList* m_asked;
};

QList<AnnotationStroke> oneArrow()
{
    AnnotationStroke arrow;
    arrow.tool = u"arrow"_s;
    arrow.color = u"#F44336"_s;
    // Flat x, y pairs as fractions of the frame. On 320x240 the arrow runs from (64, 192) to (224,
    // 72), with its midpoint at (144, 132).
    arrow.points = {0.2, 0.8, 0.7, 0.3};
    return {arrow};
}

} // namespace

// With the real backend: the frame still of a published video comes back as a PNG of the video's
// size, painted, saved where the user chose under the frame's name.
TEST(AnnotatedFrameExportTest, AFrameOfAPublishedVideoIsSavedAsAPaintedPng)
{
    QTemporaryDir dir;
    video_testing::VideoBackend backend(dir.path());
    backend.seedTeam(u"t1"_s, u"owner"_s);
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const auto [videoId, playbackId] = backend.publishGameFilm(u"t1"_s, u"owner"_s, clip);
    ASSERT_FALSE(playbackId.isEmpty());
    FilmVideo video;
    video.id = videoId;
    video.muxPlaybackId = playbackId;
    QNetworkAccessManager network;
    // Sign-in has to come first: the member document below is stored under the user's uid, and
    // currentUser() is dereferenced to get it.
    ASSERT_TRUE(testing_support::runTask(backend.app().auth().signInAnonymously()).has_value());
    // The membership is in place before the frame's address is requested for this team.
    backend.setDocument(u"teams/t1/members/"_s + backend.app().auth().currentUser()->uid, {{u"role"_s, u"coach"_s}});
    FilmPlaybackService playback(backend.app());
    const std::optional<QString> frameUrl = testing_support::runTask(playback.frameThumbnailUrl(u"t1"_s, video, 1.0));
    ASSERT_TRUE(frameUrl);

    QStringList asked;
    QDir(dir.path()).mkpath(u"Pictures"_s);
    // The chosen path has no extension. The file is later loaded from saved.png, so the export
    // must add the suffix itself.
    const QString chosen = dir.filePath(u"saved"_s);
    DesktopShareService share(std::make_unique<ScriptedShareDialogs>(chosen, &asked), dir.filePath(u"Pictures"_s));
    const QString name = annotatedFrameFileName(u"vs Eagles"_s, 1.0);
    const auto outcome = testing_support::runTask(
        exportAnnotatedFrame(&network, &share, composeAnnotatedFrame, name, oneArrow(), QUrl(*frameUrl)), 30000);
    ASSERT_EQ(outcome, std::optional(ShareOutcome::shared));
    // The title and position 1.0 become vs_Eagles_0-01.png: the space turns into an underscore and
    // the time into minutes and seconds. The suggestion must lie in the folder given to the
    // service.
    EXPECT_EQ(asked, QStringList{QDir(dir.filePath(u"Pictures"_s)).filePath(u"vs_Eagles_0-01.png"_s) + u"|png|PNG image (*.png)"_s});
    QImage saved;
    ASSERT_TRUE(saved.load(chosen + u".png"_s, "PNG"));
    EXPECT_EQ(saved.size(), QSize(320, 240));
    // The arrow's shaft crosses the middle of the frame in red.
    EXPECT_GT(qRed(saved.pixel(144, 132)), 180);
    // The stroke colour is (244, 67, 54). Loose bounds tolerate blending at the edges, and the low
    // green rules out a white or grey pixel.
    EXPECT_LT(qGreen(saved.pixel(144, 132)), 120);
}

TEST(AnnotatedFrameExportTest, EveryFailureSharesNothingAndOpensNoDialog)
{
    const struct {
        const char* name;
        QByteArray answer;
        QString failure; // empty: the decoder's own words
    } cases[] = {
        {"a missing frame", httpAnswer("404 Not Found", "no such frame"), u"Frame fetch failed (404)"_s},
        {"a refused token", httpAnswer("403 Forbidden", ""), u"Frame fetch failed (403)"_s},
        {"an answer that is no image", httpAnswer("200 OK", "<html>hello</html>"), QString()},
    };
    for (const auto& c : cases) {
        // A new server, list and share service for each case keep one failure from showing up in
        // the next.
        FixedAnswerServer server(c.answer);
        QNetworkAccessManager network;
        QStringList asked;
        // The dialog would answer with a path if it were asked, so only the export's own failure
        // keeps it from being reached.
        DesktopShareService share(std::make_unique<ScriptedShareDialogs>(u"/nowhere/x.png"_s, &asked), u"/tmp"_s);
        // The captures live in the lambda and not in the coroutine's frame, so run must stay in
        // scope until the task has finished. Running it to its end below, within the same
        // iteration, ensures that.
        auto run = [&]() -> QCoro::Task<void> {
            co_await exportAnnotatedFrame(&network, &share, composeAnnotatedFrame, u"f.png"_s, oneArrow(), server.url());
        };
        const auto failure = testing_support::runTask(testing_support::failureOf(run()));
        ASSERT_TRUE(failure) << c.name;
        if (c.failure.isEmpty()) {
            // The expected text comes from composing the same bytes directly, so the test does not
            // depend on the decoder's wording. No strokes are needed, because the bytes already
            // fail to decode.
            EXPECT_EQ(*failure, composeAnnotatedFrame("<html>hello</html>", {}).error) << c.name;
            EXPECT_FALSE(failure->isEmpty()) << c.name;
        } else {
            EXPECT_EQ(*failure, c.failure) << c.name;
        }
        EXPECT_TRUE(asked.isEmpty()) << c.name << ": no dialog";
    }
}

TEST(AnnotatedFrameExportTest, AnAddressNobodyAnswersFailsWithTheNetworksError)
{
    // Listening on port 0 makes the system pick a free port. Closing the server again leaves an
    // address where a connection is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QNetworkAccessManager network;
    QStringList asked;
    DesktopShareService share(std::make_unique<ScriptedShareDialogs>(u"/nowhere/x.png"_s, &asked), u"/tmp"_s);
    auto run = [&]() -> QCoro::Task<void> {
        co_await exportAnnotatedFrame(&network, &share, composeAnnotatedFrame, u"f.png"_s, oneArrow(),
                                      QUrl(u"http://127.0.0.1:%1/f.jpg"_s.arg(port)));
    };
    const auto failure = testing_support::runTask(testing_support::failureOf(run()));
    ASSERT_TRUE(failure);
    // Only the word is matched, in either case, since the rest of the message comes from the
    // network layer.
    EXPECT_TRUE(failure->contains(u"refused"_s, Qt::CaseInsensitive)) << qPrintable(*failure);
    EXPECT_TRUE(asked.isEmpty());
}
