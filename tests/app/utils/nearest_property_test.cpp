/*
 * Sets and clears one dynamic property at different levels of a three-object chain: the closest
 * object upward with a valid value answers, and a null context gives an invalid QVariant.
 */
#include <app/utils/nearest_property.h>

#include <QObject>

#include <gtest/gtest.h>

namespace {

TEST(NearestProperty, TheNearestCarrierUpTheParentsWins)
{
    QObject root;
    auto* middle = new QObject(&root);
    auto* leaf = new QObject(middle);
    EXPECT_FALSE(nearestProperty(leaf, "scope").isValid());
    root.setProperty("scope", 1);
    EXPECT_EQ(nearestProperty(leaf, "scope"), QVariant(1));
    middle->setProperty("scope", 2);
    EXPECT_EQ(nearestProperty(leaf, "scope"), QVariant(2));
    EXPECT_EQ(nearestProperty(&root, "scope"), QVariant(1)) << "never below the context";
    // Setting an invalid QVariant removes a dynamic property.
    middle->setProperty("scope", QVariant());
    EXPECT_EQ(nearestProperty(leaf, "scope"), QVariant(1)) << "a cleared property is no carrier";
    EXPECT_FALSE(nearestProperty(nullptr, "scope").isValid());
}

} // namespace
