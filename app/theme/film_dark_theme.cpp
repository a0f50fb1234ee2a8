/*
 * Wraps a widget in a zero-margin container that is given the dark theme, and can fill a whole
 * screen with it.
 */
#include "film_dark_theme.h"

#include <app/theme/app_theme.h>

#include <QPalette>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FilmDarkTheme::FilmDarkTheme(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(u"FilmDarkTheme"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
        // Focus given to the wrapper goes on to the child.
        setFocusProxy(child);
    }
    AppTheme::applyTo(this, Brightness::dark);
}

FilmDarkTheme* FilmDarkTheme::wrapScreen(QWidget* screen, QWidget* content)
{
    auto* wrapper = new FilmDarkTheme(content, screen);
    // Without a screen the wrapper is returned with no parent, and the caller owns it.
    if (screen != nullptr) {
        AppTheme::applyTo(screen, Brightness::dark);
        auto* layout = new QVBoxLayout(screen);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(wrapper);
    }
    return wrapper;
}

QWidget* FilmDarkTheme::blackContent()
{
    auto* content = new QWidget();
    // A plain QWidget paints its Window colour only with this flag on.
    content->setAutoFillBackground(true);
    QPalette black = content->palette();
    black.setColor(QPalette::Window, Qt::black);
    content->setPalette(black);
    return content;
}
