/*
 * Makes a label from the widget's own font with size and weight replaced, and sets the text colour
 * through the palette's WindowText role, which QLabel uses for plain text.
 */
#include "film_text_label.h"

#include <app/theme/app_theme.h>

#include <QLabel>

QLabel* filmTextLabel(const QString& text, int pixelSize, bool bold, qreal opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(AppTheme::dark().colors.onSurface, opacity));
    label->setPalette(palette);
    return label;
}
