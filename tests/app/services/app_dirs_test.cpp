/*
 * Runs the data directory lookup to its end and checks that the path it gives is Qt's
 * AppDataLocation and an existing, writable directory.
 */
#include <app/services/app_dirs.h>

#include <tests/support/test_support.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(AppDirs, TheDataDirectoryExistsAndIsWritable)
{
    const std::optional<QString> path = testing_support::runTask(appDataDirectory());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QFileInfo info(*path);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.isWritable());
}
