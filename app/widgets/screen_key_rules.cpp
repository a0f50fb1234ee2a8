/*
 * Decides whether a screen gets keyboard shortcuts through a chain of refusals: visibility, popups
 * and modal windows, focus, window activation and finally the navigator's last route.
 */
#include "screen_key_rules.h"

#include <app/navigation/navigator.h>
#include <app/widgets/text_input.h>

#include <QApplication>
#include <QWidget>

bool screenTakesKeys(const QWidget* screen)
{
    if (screen == nullptr || !screen->isVisible()) {
        return false;
    }
    if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    const QWidget* focused = QApplication::focusWidget();
    // The screen itself is compared separately because isAncestorOf() is false for the widget it
    // is called on.
    if (focused != nullptr && (isTextInput(focused) || (focused != screen && !screen->isAncestorOf(focused)))) {
        return false;
    }
    if (focused == nullptr && !screen->isActiveWindow()) {
        return false;
    }
    // A sheet, dialog or menu of the navigator lies over every page beneath it.
    if (const Navigator* navigator = Navigator::of(screen)) {
        const QList<Navigator::Route> routes = navigator->routes();
        // Only the last route counts; an overlay further down the list does not refuse the keys.
        if (!routes.isEmpty() && routes.last().isOverlay) {
            return false;
        }
    }
    return true;
}
