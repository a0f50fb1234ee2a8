// Shared main of every test program: a QApplication on the offscreen platform, then GoogleTest.
// In the programs that test the app, a soft assertion the test did not announce fails it.

#include <tests/support/test_support.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#ifdef GRIDWRIGHT_TESTS_CATCH_SOFT_ASSERTS
#include <tests/support/expect_soft_assert.h>
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Each test program gets a home folder of its own, so that what one program leaves in its data
    // and settings folders (a stored window frame, a signed-in user) never reaches another, and
    // programs run side by side never share a database. The processes a test starts inherit it
    // (they look at the folders their parent prepared). Caches stay where they were: a new home
    // would make every program scan the media plug-ins and fonts again.
    std::optional<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("GRIDWRIGHT_TEST_HOME")) {
        if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
            qputenv("XDG_CACHE_HOME", QDir::home().filePath(QStringLiteral(".cache")).toLocal8Bit());
        }
        home.emplace(QDir::temp().filePath(QStringLiteral("gridwright-test-home-XXXXXX")));
        if (home->isValid()) {
            qputenv("HOME", home->path().toLocal8Bit());
            qputenv("GRIDWRIGHT_TEST_HOME", home->path().toLocal8Bit());
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GridwrightTests"));
    // Keeps every test away from the user's real data and settings folders.
    QStandardPaths::setTestModeEnabled(true);
#ifdef GRIDWRIGHT_TESTS_CATCH_SOFT_ASSERTS
    testing_support::failTestsOnSoftAsserts();
#endif
    const int status = RUN_ALL_TESTS();
    testing_support::settleBeforeExit();
    return status;
}
