// Shared main of every test program: a QApplication on the offscreen platform, then GoogleTest.

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
