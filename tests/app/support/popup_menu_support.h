#pragma once

// A popup menu read and used as a user does.

#include <app/widgets/popup_menu.h>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace popup_menu_test {

// The texts of the menu's items, top to bottom.
inline QStringList itemTexts(const PopupMenu* menu)
{
    QStringList texts;
    for (const PopupMenu::Item& item : menu->items()) {
        texts.append(item.text);
    }
    return texts;
}

// Clicks the menu's item with that text, as a user does; false when it has none.
inline bool clickMenuItem(PopupMenu* menu, const QString& text)
{
    for (int i = 0; i < menu->items().size(); ++i) {
        if (menu->items().at(i).text == text) {
            const QPoint center = menu->itemRect(i).center();
            QWidget* list = menu->panel()->childAt(center);
            if (list == nullptr) {
                return false;
            }
            QTest::mouseClick(list, Qt::LeftButton, {}, list->mapFrom(menu->panel(), center));
            return true;
        }
    }
    return false;
}

} // namespace popup_menu_test
