// Shared main of every test program: a QApplication on the offscreen platform, then GoogleTest.
// In the programs that test the app, a soft assertion the test did not announce fails it.

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#ifdef GRIDWRIGHT_TESTS_CATCH_SOFT_ASSERTS
#include <tests/support/expect_soft_assert.h>
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GridwrightTests"));
    // Keeps every test away from the user's real data and settings folders.
    QStandardPaths::setTestModeEnabled(true);
#ifdef GRIDWRIGHT_TESTS_CATCH_SOFT_ASSERTS
    testing_support::failTestsOnSoftAsserts();
#endif
    return RUN_ALL_TESTS();
}
