#include <app/gridwright_app.h>
#include <app/host_bridge.h>
#include <engine/engine_messenger.h>

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(GridwrightApp, ShowsTheRootView)
{
    engine::EngineMessenger messenger;
    HostBridge bridge(messenger.appSide(), nullptr);
    GridwrightApp root(&bridge);
    root.show();
    auto* title = root.findChild<QLabel*>(u"rootTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"Gridwright"_s);
}
