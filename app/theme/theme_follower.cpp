/*
 * Each follow() call creates a child QObject that filters the events of its widget and of that
 * widget's current parent. Palette, show and parent changes all lead to reapply(), which looks the
 * governing theme up again and runs the stored function only when it is another theme object than
 * last time.
 */
#include "theme_follower.h"

#include <app/theme/app_theme.h>

#include <QEvent>
#include <QWidget>

void ThemeFollower::follow(QWidget* widget, Apply apply)
{
    if (widget == nullptr || !apply) {
        return;
    }
    new ThemeFollower(widget, std::move(apply));
}

void ThemeFollower::setPaletteColor(QWidget* widget, QPalette::ColorRole role,
                                    std::function<QColor(const AppTheme&)> pick)
{
    follow(widget, [widget, role, pick = std::move(pick)](const AppTheme& theme) {
        QPalette palette = widget->palette();
        palette.setColor(role, pick(theme));
        widget->setPalette(palette);
    });
}

ThemeFollower::ThemeFollower(QWidget* widget, Apply apply)
    : QObject(widget), m_widget(widget), m_apply(std::move(apply))
{
    widget->installEventFilter(this);
    watchParent();
    reapply();
}

void ThemeFollower::watchParent()
{
    // Without this the follower would go on hearing the former parent after a move; the QPointer
    // is null if that parent is already gone.
    if (m_parent != nullptr) {
        m_parent->removeEventFilter(this);
    }
    m_parent = m_widget->parentWidget();
    if (m_parent != nullptr) {
        m_parent->installEventFilter(this);
    }
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_widget) {
            watchParent();
            reapply();
        }
        break;
    case QEvent::PaletteChange:
    case QEvent::Show:
        reapply();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ThemeFollower::reapply()
{
    const AppTheme& theme = AppTheme::of(m_widget);
    if (m_applied == &theme) {
        return;
    }
    // Recorded before the call: m_apply may set the widget's palette, whose PaletteChange comes
    // back here and must find the theme already applied.
    m_applied = &theme;
    m_apply(theme);
}
