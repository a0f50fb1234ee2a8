// What the program loads at start: libApp.so needs neither Qt PDF nor Qt Print Support (they come
// with the print plug-in beside it, at the first print or preview), nor the team server's client
// (its plug-in, with Qt WebSockets, is loaded only when the deployment names a server).

#include <tests/support/test_support.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList neededLibraries(const QString& object)
{
    QProcess readelf;
    readelf.start(u"readelf"_s, {u"-d"_s, object});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0) {
        ADD_FAILURE() << "readelf failed on " << object.toStdString();
        return {};
    }
    QStringList needed;
    for (const QString& line : QString::fromUtf8(readelf.readAllStandardOutput()).split(u'\n')) {
        if (line.contains(u"(NEEDED)"_s)) {
            needed.append(line.section(u'[', 1).section(u']', 0, 0));
        }
    }
    return needed;
}

TEST(AppLibraryDependencies, PrintingLibrariesComeOnlyWithThePrintPlugIn)
{
    if (QStandardPaths::findExecutable(u"readelf"_s).isEmpty()) {
        GTEST_SKIP() << "readelf is not installed";
    }
    const QString bin = testing_support::binDir();
    const QStringList app = neededLibraries(bin + u"/libApp.so"_s);
    ASSERT_FALSE(app.isEmpty());
    EXPECT_TRUE(app.filter(u"Qt6Pdf"_s).isEmpty()) << app.join(u' ').toStdString();
    EXPECT_TRUE(app.filter(u"Qt6PrintSupport"_s).isEmpty()) << app.join(u' ').toStdString();
    ASSERT_TRUE(QFile::exists(bin + u"/libGridwrightPrint.so"_s));
    const QStringList plugin = neededLibraries(bin + u"/libGridwrightPrint.so"_s);
    EXPECT_FALSE(plugin.filter(u"Qt6PrintSupport"_s).isEmpty());
    EXPECT_FALSE(plugin.filter(u"Qt6Pdf"_s).isEmpty());
}

TEST(AppLibraryDependencies, TheTeamServerClientComesOnlyWithItsPlugIn)
{
    if (QStandardPaths::findExecutable(u"readelf"_s).isEmpty()) {
        GTEST_SKIP() << "readelf is not installed";
    }
    const QStringList app = neededLibraries(testing_support::binDir() + u"/libApp.so"_s);
    ASSERT_FALSE(app.isEmpty());
    EXPECT_TRUE(app.filter(u"GridwrightRemoteBackend"_s).isEmpty()) << app.join(u' ').toStdString();
    EXPECT_TRUE(app.filter(u"Qt6WebSockets"_s).isEmpty()) << app.join(u' ').toStdString();
}

} // namespace
