/*
 * Puts text on the application's clipboard, doing nothing when there is none.
 */
#include "desktop_text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void DesktopTextClipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}
