#pragma once

// The designer's widgets in a real, themed window over a playbook store (in memory, fake clock,
// sequential identifiers), driven with the mouse and the keyboard as a coach would.

#include <app/navigation/overlay_route.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/widgets/canvas/canvas_test_fixture.h>
#include <tests/support/test_support.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QBoxLayout>
#include <QTest>

#include <algorithm>

namespace designer_test {

class WindowFixture : public canvas_test::StoreFixture {
protected:
    explicit WindowFixture(Brightness brightness = Brightness::light, QSize size = {900, 700}) : window(brightness, size)
    {
        page = new QWidget();
        window.navigator()->setRootPage(page);
    }

    // Puts the widget along the bottom of the page (a horizontal bar) or at its right edge, `width`
    // wide (a vertical panel).
    void placeAtBottom(QWidget* widget)
    {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(widget);
        QApplication::processEvents();
    }

    void placeAtRight(QWidget* widget, int width)
    {
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        widget->setFixedWidth(width);
        layout->addWidget(widget);
        QApplication::processEvents();
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Sends a key to whatever has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const { window.press(key, modifiers); }

    // The overlay of type T once it is shown.
    template <typename T>
    T* waitForOverlay() const
    {
        T* found = nullptr;
        testing_support::waitUntil([&] {
            found = window.navigator()->findChild<T*>();
            return found != nullptr && found->isVisible() && !found->isLeaving();
        });
        return found;
    }

    // Whether no overlay of type T is left.
    template <typename T>
    bool waitForOverlayGone() const
    {
        return testing_support::waitUntil([&] {
            const T* found = window.navigator()->findChild<T*>();
            return found == nullptr || found->isLeaving() || !found->isVisible();
        });
    }

    // Waits until an overlay's entry animation has ended (for pictures).
    static void settle(OverlayRoute* overlay)
    {
        testing_support::waitUntil([overlay] {
            const QList<QAbstractAnimation*> animations = overlay->findChildren<QAbstractAnimation*>();
            const bool still = std::all_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
                return animation->state() == QAbstractAnimation::Stopped;
            });
            return still && overlay->panel()->graphicsEffect() == nullptr &&
                   overlay->rect().contains(overlay->panel()->geometry());
        });
        testing_support::runUntilIdle();
    }

    // The window as it looks now, written to the gallery under `name`.
    QImage snapshot(const QString& name) const
    {
        QApplication::processEvents();
        const QImage image = window.window()->grab().toImage();
        image.save(render_test::galleryDir() + QStringLiteral("/designer_") + name + QStringLiteral(".png"));
        return image;
    }

    KitTestWindow window;
    QWidget* page = nullptr;
};

} // namespace designer_test
