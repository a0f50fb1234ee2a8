/*
 * Turns a prompt's rows into a column of labels and buttons and returns the answer of the one
 * tapped. The constructor reads the prompt once and keeps none of it; each button carries its own
 * answer and closes the sheet with it. chooseFromRowSheet opens that sheet and translates its
 * closing value into an optional string.
 */
#include "choice_sheet.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/film_sheet_support.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ChoiceSheet::ChoiceSheet(const RowSheetPrompt& prompt, QWidget* parent) : QWidget(parent)
{
    setObjectName(prompt.name);
    const AppTheme& theme = AppTheme::dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(2);
    if (!prompt.title.isEmpty()) {
        auto* title = new QLabel(prompt.title, this);
        title->setObjectName(u"choice-sheet-title"_s);
        title->setFont(theme.text.titleMedium);
        title->setContentsMargins(8, 4, 8, 8);
        column->addWidget(title);
    }
    for (const SheetRow& row : prompt.rows) {
        if (row.heading) {
            auto* heading = new QLabel(row.title, this);
            QFont font = theme.text.bodyMedium;
            font.setBold(true);
            heading->setFont(font);
            // With a subtitle below, the heading drops its bottom margin so the two read as one
            // block; the subtitle then brings the 8 px itself.
            heading->setContentsMargins(8, 8, 8, row.subtitle.isEmpty() ? 8 : 0);
            column->addWidget(heading);
            if (!row.subtitle.isEmpty()) {
                auto* subtitle = new QLabel(row.subtitle, this);
                subtitle->setObjectName(row.key + u"-subtitle"_s);
                subtitle->setFont(theme.text.bodySmall);
                subtitle->setContentsMargins(8, 0, 8, 8);
                column->addWidget(subtitle);
            }
            continue;
        }
        auto* button = new AppButton(row.title, AppButton::Variant::text, this);
        button->setObjectName(row.key);
        button->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button->setDestructive(row.destructive);
        button->setEnabled(row.enabled);
        if (!row.iconName.isEmpty()) {
            // The destructive colour applies only while the row is enabled; a disabled row's icon
            // is muted either way.
            const QColor ink = row.destructive ? theme.colors.error : theme.colors.primary;
            button->setLeadingIcon(MaterialIcons::icon(row.iconName, row.enabled ? ink : theme.colors.onSurfaceVariant), 22);
        }
        // The visible subtitle is a separate label, so the button repeats its text for assistive
        // tools.
        button->setAccessibleDescription(row.subtitle);
        // Copied because the handler runs long after the prompt's rows may be gone.
        const QString answer = row.answer;
        connect(button, &QAbstractButton::clicked, this, [this, answer] { film_sheet::close(this, answer); });
        column->addWidget(button);
        if (!row.subtitle.isEmpty()) {
            auto* subtitle = new QLabel(row.subtitle, this);
            subtitle->setObjectName(row.key + u"-subtitle"_s);
            subtitle->setFont(theme.text.bodySmall);
            subtitle->setWordWrap(true);
            subtitle->setContentsMargins(48, 0, 8, 6);
            column->addWidget(subtitle);
        }
    }
}

QCoro::Task<std::optional<QString>> chooseFromRowSheet(QPointer<QWidget> screen, RowSheetPrompt prompt)
{
    if (!screen) {
        co_return std::nullopt;
    }
    auto* sheet = new BottomSheet(new ChoiceSheet(prompt));
    sheet->setObjectName(prompt.name + u"-bottom-sheet"_s);
    const QVariant answer = co_await sheet->open(screen);
    // Validity decides, not content: a valid but empty answer still counts as a choice.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}
