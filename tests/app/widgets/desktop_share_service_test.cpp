// The desktop's stand-in for a share sheet: a save dialog in the Pictures folder, the bytes
// written whole, a cancel that writes nothing.

#include <app/widgets/desktop_share_service.h>

#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers each save dialog with the same fixed path, or a cancel for nullopt, and writes down what
// was asked.
class AnsweringDialogs : public ShareDialogs {
public:
    AnsweringDialogs(std::optional<QString> answer, QStringList* asked) : m_answer(std::move(answer)), m_asked(asked) {}
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath, QString defaultSuffix, QString) override
    {
        // Path and suffix are joined into one string so that a single comparison checks both; the
        // third argument is ignored.
        m_asked->append(suggestedPath + u'|' + defaultSuffix);
        const std::optional<QString> answer = m_answer;
        co_return answer;
    }

private:
    std::optional<QString> m_answer;
    // Not owned: the test's list has to outlive the service that holds these dialogs.
    QStringList* m_asked;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DesktopShareServiceTest, SavesTheBytesWhereTheUserChoseWithTheMediaTypesSuffix)
{
    QTemporaryDir dir;
    // The folder has to exist, since the service starts at home when it is missing, as the last
    // test shows.
    QDir(dir.path()).mkpath(u"Pictures"_s);
    const struct {
        const char* name;
        std::optional<QString> answer;
        QString written; // empty: nothing
    } cases[] = {
        {"a name without suffix", dir.filePath(u"one"_s), dir.filePath(u"one.png"_s)},
        {"a name with the suffix", dir.filePath(u"two.PNG"_s), dir.filePath(u"two.PNG"_s)},
        {"cancelled", std::nullopt, QString()},
    };
    for (const auto& c : cases) {
        QStringList asked;
        DesktopShareService share(std::make_unique<AnsweringDialogs>(c.answer, &asked), dir.filePath(u"Pictures"_s));
        const auto outcome = testing_support::runTask(share.shareFile("PNGBYTES", u"image/png"_s, u"vs_Eagles_1-23"_s));
        ASSERT_TRUE(outcome) << c.name;
        // The suggested name gets .png from the media type image/png, while the suffix is handed
        // to the dialog without its dot.
        EXPECT_EQ(asked, QStringList{QDir(dir.filePath(u"Pictures"_s)).filePath(u"vs_Eagles_1-23.png"_s) + u"|png"_s})
            << c.name;
        EXPECT_EQ(*outcome, c.written.isEmpty() ? ShareOutcome::cancelled : ShareOutcome::shared) << c.name;
        if (!c.written.isEmpty()) {
            EXPECT_EQ(readFile(c.written), "PNGBYTES") << c.name;
        }
    }
    // The Pictures folder is no file and so is not listed. Two names for three cases show that the
    // cancelled one wrote nothing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"one.png"_s, u"two.PNG"_s}));
}

TEST(DesktopShareServiceTest, AFolderThatRefusesFailsWithTheFilesErrorAndLeavesNoFile)
{
    // /proc takes no new files, not even from root.
    const QString target = u"/proc/frame.png"_s;
    QStringList asked;
    // The start folder shapes just the suggestion; the fake answers with the /proc path whatever
    // is suggested.
    DesktopShareService share(std::make_unique<AnsweringDialogs>(target, &asked), u"/tmp"_s);
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that lives until runTask has finished.
    auto run = [&]() -> QCoro::Task<void> { co_await share.shareFile("NEW", u"image/png"_s, u"frame"_s); };
    const auto failure = testing_support::runTask(testing_support::failureOf(run()));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(target + u": "_s)) << qPrintable(*failure);
    EXPECT_GT(failure->size(), target.size() + 2);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(DesktopShareServiceTest, WithoutAPicturesFolderTheDialogStartsAtHome)
{
    QStringList asked;
    DesktopShareService share(std::make_unique<AnsweringDialogs>(std::nullopt, &asked), u"/no/such/Pictures"_s);
    // Comparing with an optional checks two things at once: the task ran to its end, and its
    // outcome was a cancel.
    EXPECT_EQ(testing_support::runTask(share.shareFile("X", u"image/png"_s, u"frame"_s)), std::optional(ShareOutcome::cancelled));
    EXPECT_EQ(asked, QStringList{QDir(QDir::homePath()).filePath(u"frame.png"_s) + u"|png"_s});
}
