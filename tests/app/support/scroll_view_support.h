#pragma once

// Where a widget lies in what the user sees of its scrolling page.

#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace scroll_view_test {

// The nearest scroll area the widget lies in; null when there is none.
inline const QScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (const auto* scroll = qobject_cast<const QScrollArea*>(up)) {
            return scroll;
        }
    }
    return nullptr;
}

// Succeeds when the widget is shown, its scroll area stands at its top, and the widget lies wholly
// inside that area's viewport and inside its window: it is seen whole without scrolling.
inline ::testing::AssertionResult seenWholeWithoutScrolling(const QWidget* widget)
{
    const QString name = widget->objectName();
    if (!widget->isVisible()) {
        return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
    }
    const QScrollArea* scroll = enclosingScrollArea(widget);
    if (scroll == nullptr) {
        return ::testing::AssertionFailure() << name.toStdString() << " lies in no scroll area";
    }
    if (scroll->verticalScrollBar()->value() != 0) {
        return ::testing::AssertionFailure() << "its page is scrolled by " << scroll->verticalScrollBar()->value();
    }
    const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
    if (!scroll->viewport()->rect().contains(inViewport)) {
        return ::testing::AssertionFailure() << name.toStdString() << " lies at " << inViewport.top() << ".."
                                             << inViewport.bottom() << " of a viewport "
                                             << scroll->viewport()->height() << " high";
    }
    const QRect inWindow(widget->mapTo(widget->window(), QPoint()), widget->size());
    if (!widget->window()->rect().contains(inWindow)) {
        return ::testing::AssertionFailure() << name.toStdString() << " reaches out of its window";
    }
    return ::testing::AssertionSuccess();
}

} // namespace scroll_view_test
