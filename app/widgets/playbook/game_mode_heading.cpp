/*
 * Lays out the icon, title and exit button in one row. The icon is a pixmap drawn in a fixed
 * colour, so it is drawn once at construction and again on each palette change.
 */
#include "game_mode_heading.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGameHeadingIconSize = 24;

} // namespace

GameModeHeading::GameModeHeading(const QString& exitName, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kGameHeadingIconSize, kGameHeadingIconSize);
    row->addWidget(m_icon);
    auto* heading = new QLabel(u"Game Mode"_s, this);
    heading->setFont(AppTheme::of(this).text.titleLarge);
    row->addWidget(heading, 1);
    m_exit = new AppButton(u"Exit"_s, AppButton::Variant::text, this);
    m_exit->setObjectName(exitName);
    m_exit->setDestructive(true);
    row->addWidget(m_exit);
    // Gives the icon its first pixmap; changeEvent covers the palette changes that come later.
    applyThemeColors();
}

void GameModeHeading::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
}

void GameModeHeading::applyThemeColors()
{
    // A pixmap keeps the colour it was drawn with, so a new primary colour needs a new pixmap.
    m_icon->setPixmap(MaterialIcons::pixmap(u"sports_football"_s, AppTheme::of(this).colors.primary, kGameHeadingIconSize));
}
