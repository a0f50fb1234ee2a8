/*
 * Draws a separator by fixing the widget to one pixel across its thin axis, letting it expand
 * along the other, and filling its whole rectangle with a colour read from the theme at each
 * paint.
 */
#include "playbook_divider.h"

#include <app/theme/app_theme.h>

#include <QPainter>

using namespace Qt::StringLiterals;

PlaybookDivider::PlaybookDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"divider"_s);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void PlaybookDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).colors.outlineVariant);
}
