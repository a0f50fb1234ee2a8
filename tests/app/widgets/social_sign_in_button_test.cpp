/*
 * Checks how a social sign-in button picks its label and when it can be pressed, then checks the
 * Google logo on its own. The logo is tested in two steps: first the computed geometry for a small
 * square, then the pixels of a painted image ten times as large. The sample points of the second
 * step rely on the proportions that the first step pins down.
 */
#include <app/render/google_logo_painter.h>
#include <app/widgets/social_sign_in_button.h>

#include <tests/app/support/render_test_support.h>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

TEST(SocialSignInButton, LabelFollowsProviderSignUpAndCustomLabel)
{
    // A custom label wins over the provider and the sign-up flag: the last row asks for sign-up
    // and still expects the link text.
    const struct {
        SocialProvider provider;
        bool isSignUp;
        std::optional<QString> custom;
        QString label;
    } cases[] = {
        {SocialProvider::google, false, std::nullopt, u"Sign in with Google"_s},
        {SocialProvider::google, true, std::nullopt, u"Sign up with Google"_s},
        {SocialProvider::apple, false, std::nullopt, u"Sign in with Apple"_s},
        {SocialProvider::apple, true, std::nullopt, u"Sign up with Apple"_s},
        {SocialProvider::google, true, u"Link with Google"_s, u"Link with Google"_s},
    };
    for (const auto& c : cases) {
        SocialSignInButton button(c.provider, [] {}, c.isSignUp, c.custom);
        EXPECT_EQ(button.text(), c.label);
    }
}

TEST(SocialSignInButton, WithoutAnActionItIsDisabled)
{
    int pressed = 0;
    SocialSignInButton button(SocialProvider::apple, {});
    button.resize(300, 50);
    EXPECT_FALSE(button.isEnabled());
    // An action given after construction enables the button, so it need not be built anew once a
    // handler is known.
    button.setOnPressed([&pressed] { ++pressed; });
    EXPECT_TRUE(button.isEnabled());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button.height(), 50);
}

TEST(GoogleLogoPainter, GeometryOfTheLetterInA24Square)
{
    // With a side of 24 the radius is 12 and the inner radius 0.55 of that, 6.6. The bar runs from
    // the centre at 12 to 12 + 0.9 * 12 = 22.8, and its height of 5.76 is split evenly about the
    // middle line.
    const GoogleLogoPainter::Geometry g = GoogleLogoPainter::geometry(QSizeF(24, 24));
    EXPECT_DOUBLE_EQ(g.radius, 12.0);
    EXPECT_NEAR(g.innerRadius, 6.6, 1e-9);
    EXPECT_NEAR(g.bar.left(), 12.0, 1e-9);
    EXPECT_NEAR(g.bar.right(), 22.8, 1e-9);
    EXPECT_NEAR(g.bar.top(), 9.12, 1e-9);
    EXPECT_NEAR(g.bar.bottom(), 14.88, 1e-9);
    ASSERT_EQ(g.wedges.size(), 4);
    EXPECT_EQ(g.wedges.front().color, QColor::fromRgba(GoogleLogoPainter::kBlue));
}

TEST(GoogleLogoPainter, PaintsWedgesAroundAWhiteDiscWithAnOpening)
{
    const int size = 240; // ten times the button's size, so that sample points sit well inside shapes
    const QImage image = render_test::paintImage(QSize(size, size), Qt::transparent, [&](QPainter& painter) {
        GoogleLogoPainter::paint(painter, QSizeF(size, size));
    });
    const QPointF c(size / 2.0, size / 2.0);
    // Angles are in radians from the three o'clock direction. Image rows count downwards, so
    // growing angles turn clockwise: 0.5 is to the lower right and 3.4 is just above the left end.
    const auto at = [&](qreal angle, qreal radius) {
        return image.pixel(QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle)).toPoint());
    };
    // A radius of 96 lies between the inner edge at 66 and the outer edge at 120, so the samples
    // fall on the coloured ring.
    const qreal ring = 0.8 * size / 2.0;
    EXPECT_TRUE(render_test::sameColor(at(0.5, ring), GoogleLogoPainter::kBlue));
    EXPECT_TRUE(render_test::sameColor(at(1.8, ring), GoogleLogoPainter::kGreen));
    EXPECT_TRUE(render_test::sameColor(at(2.6, ring), GoogleLogoPainter::kYellow));
    EXPECT_TRUE(render_test::sameColor(at(3.4, ring), GoogleLogoPainter::kRed));
    EXPECT_EQ(qAlpha(at(4.9, ring)), 0); // the opening
    // Twenty pixels left of the centre is inside the inner disc and clear of the bar, which starts
    // at the centre and goes right.
    EXPECT_TRUE(render_test::sameColor(image.pixel(c.toPoint() + QPoint(-20, 0)), 0xFFFFFFFF));
    // x is 204, which is 84 right of the centre and short of the bar's end at 228.
    EXPECT_TRUE(render_test::sameColor(image.pixel(QPoint(size * 0.85, size / 2)), GoogleLogoPainter::kBlue));
}
