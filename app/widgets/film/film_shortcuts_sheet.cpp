/*
 * Builds the shortcut help as a two-column grid under a title and shows it in a bottom sheet. The
 * rows come from the commands handed in, so the help follows what the screen passes.
 */
#include "film_shortcuts_sheet.h"

#include <app/controllers/film/film_key_scheme.h>
#include <app/theme/app_theme.h>
#include <app/widgets/bottom_sheet.h>

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QWidget* buildFilmShortcutsContent(const QList<QAction*>& commands)
{
    const AppTheme& theme = AppTheme::dark();
    auto* content = new QWidget();
    content->setObjectName(u"film-shortcuts"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    auto* title = new QLabel(u"Keyboard shortcuts"_s, content);
    title->setFont(theme.text.titleLarge);
    column->addWidget(title);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The descriptions start at 24 + 96 + 12 = 132 px and take the spare width, so long ones wrap
    // within their own column.
    grid->setColumnMinimumWidth(0, 96);
    grid->setColumnStretch(1, 1);
    QFont keyFont = theme.text.bodyMedium;
    keyFont.setWeight(QFont::DemiBold);
    // Roboto draws its figures tabular by default, so the keys line up without a font feature.
    int row = 0;
    for (const FilmShortcutHelpRow& help : filmShortcutHelp(commands)) {
        auto* keys = new QLabel(help.keys, content);
        keys->setFont(keyFont);
        keys->setFixedWidth(96);
        auto* description = new QLabel(help.description, content);
        description->setWordWrap(true);
        // Top alignment keeps the keys beside the first line of a description that wraps.
        grid->addWidget(keys, row, 0, Qt::AlignTop);
        grid->addWidget(description, row, 1);
        ++row;
    }
    column->addLayout(grid);
    return content;
}

// The commands come by value, so the coroutine keeps its own list while it is suspended.
QCoro::Task<void> showFilmShortcutsSheet(QWidget* context, QList<QAction*> commands)
{
    auto* sheet = new BottomSheet(buildFilmShortcutsContent(commands));
    co_await sheet->open(context);
}
