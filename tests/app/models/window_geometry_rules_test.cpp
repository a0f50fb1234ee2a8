// The window frame kept between starts: read from QWidget::saveGeometry's bytes, and put back only
// on a screen.

#include <app/models/window_geometry_rules.h>

#include <QWidget>

#include <gtest/gtest.h>

TEST(WindowGeometryRulesTest, TheFrameIsReadFromSavedBytesAndNothingElse)
{
    QWidget window;
    window.setGeometry(120, 80, 640, 480);
    const QByteArray saved = window.saveGeometry();
    EXPECT_EQ(WindowGeometryRules::frameOf(saved), std::optional<QRect>(QRect(120, 80, 640, 480)));
    for (const QByteArray& bytes : {QByteArray(), QByteArray("a coach's notes"), saved.left(10), saved.left(saved.size() / 2),
                                    saved.chopped(1)}) {
        EXPECT_EQ(WindowGeometryRules::frameOf(bytes), std::nullopt) << bytes.toHex().constData();
    }
}

TEST(WindowGeometryRulesTest, AFrameCountsWhenAnyPartOfItIsOnAScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct {
        QRect frame;
        bool onAScreen;
    } cases[] = {
        {QRect(100, 100, 800, 600), true},
        {QRect(2000, 500, 800, 600), true},   // on the second screen
        {QRect(-700, -500, 800, 600), true},  // its corner shows
        {QRect(3300, 0, 800, 600), false},    // right of both
        {QRect(100, 1100, 800, 600), false},  // below the first
        {QRect(-900, 0, 800, 600), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowGeometryRules::isOnAScreen(c.frame, screens), c.onAScreen)
            << c.frame.x() << "," << c.frame.y();
    }
    EXPECT_FALSE(WindowGeometryRules::isOnAScreen(QRect(0, 0, 10, 10), {}));
}
