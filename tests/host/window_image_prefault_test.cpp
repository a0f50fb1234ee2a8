#include <host/window_image_prefault.h>

#include <tests/support/test_support.h>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr QRgb kPainted = 0xFF2196F3;

// Fills itself with one colour and notes which image its first paint went into.
class FilledWindow : public QWidget {
public:
    std::optional<const QPaintDevice*> firstPaintDevice;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!firstPaintDevice) {
            firstPaintDevice = backingStore()->paintDevice();
        }
        QPainter(this).fillRect(rect(), QColor::fromRgb(kPainted));
    }
};

const QImage* storeImage(QWidget& window)
{
    QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

// The image made ahead is the one the first paint draws into, and what is shown is the paint,
// not the bytes written ahead.
TEST(WindowImagePrefault, TheFirstPaintDrawsIntoTheImageMadeAhead)
{
    FilledWindow window;
    window.resize(640, 400);
    host::WindowImagePrefault prefault(window);
    const QImage* ahead = storeImage(window);
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->size(), window.size() * window.devicePixelRatio());
    const uchar* bytes = ahead->constBits();
    prefault.finish();

    window.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.firstPaintDevice.has_value(); }));
    testing_support::runUntilIdle();
    EXPECT_EQ(*window.firstPaintDevice, ahead);
    const QImage* painted = storeImage(window);
    ASSERT_EQ(painted, ahead);
    EXPECT_EQ(painted->constBits(), bytes);
    for (const QPoint& point : {QPoint(0, 0), QPoint(639, 399), QPoint(320, 200), QPoint(1, 17)}) {
        EXPECT_EQ(painted->pixel(point), kPainted) << point.x() << "," << point.y();
    }
    EXPECT_EQ(window.grab().toImage().pixel(100, 100), kPainted);
}

// A widget that is not a window has no image of its own: nothing is made, and it paints as ever.
TEST(WindowImagePrefault, LeavesAChildWidgetAsItIs)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new FilledWindow();
    child->setParent(&parent);
    child->resize(50, 50);
    {
        host::WindowImagePrefault prefault(*child);
    }
    EXPECT_FALSE(child->testAttribute(Qt::WA_WState_Created));
    parent.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return child->firstPaintDevice.has_value(); }));
}

// A window resized after the image was made ahead gets an image of its new size.
TEST(WindowImagePrefault, AWindowResizedBeforeItsFirstPaintPaintsAtItsNewSize)
{
    FilledWindow window;
    window.resize(300, 200);
    {
        host::WindowImagePrefault prefault(window);
    }
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.firstPaintDevice.has_value(); }));
    testing_support::runUntilIdle();
    const QImage* painted = storeImage(window);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(painted->size(), QSize(500, 300) * window.devicePixelRatio());
    EXPECT_EQ(painted->pixel(painted->width() - 1, painted->height() - 1), kPainted);
}

} // namespace
