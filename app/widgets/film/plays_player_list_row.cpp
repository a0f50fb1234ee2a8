/*
 * Shows one play as an icon beside two lines of text, and turns a press and release of the left
 * button into clicked(). The full name is kept apart from its label, which holds a shortened copy
 * worked out again whenever the content or the width changes. The current and pressed flags decide
 * the tint painted behind the labels. A click does not change the current flag: that takes a call
 * to setContent().
 */
#include <app/widgets/film/plays_player_list_row.h>

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowIconSize = 24;

} // namespace

PlaysPlayerListRow::PlaysPlayerListRow(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_icon = new QLabel(this);
    m_icon->setObjectName(u"plays-player-row-icon"_s);
    m_icon->setFixedSize(kRowIconSize, kRowIconSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setObjectName(u"plays-player-row-name"_s);
    m_name->setTextFormat(Qt::PlainText);
    // A minimum of 1 replaces the label's own minimum, which would be the width of its text and
    // would stop the row from shrinking below the name.
    m_name->setMinimumWidth(1);
    texts->addWidget(m_name);
    m_game = new QLabel(this);
    m_game->setObjectName(u"plays-player-row-game"_s);
    m_game->setTextFormat(Qt::PlainText);
    m_game->setMinimumWidth(1);
    texts->addWidget(m_game);
    row->addLayout(texts, 1);
}

void PlaysPlayerListRow::setContent(const QString& name, const QString& gameTitle, bool current)
{
    m_fullName = name;
    m_current = current;
    const AppTheme& theme = AppTheme::of(this);
    const QColor onSurface = theme.colors.onSurface;
    const QColor mark = current ? theme.colors.primary : AppTheme::withOpacity(onSurface, 0.7);
    m_icon->setPixmap(MaterialIcons::pixmap(current ? u"play_circle"_s : u"play_circle_outline"_s, mark, kRowIconSize,
                                            devicePixelRatioF()));
    QFont nameFont = theme.text.bodyLarge;
    nameFont.setBold(current);
    m_name->setFont(nameFont);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, current ? theme.colors.primary : onSurface);
    m_name->setPalette(namePalette);
    m_game->setFont(theme.text.bodySmall);
    QPalette gamePalette = m_game->palette();
    gamePalette.setColor(QPalette::WindowText, AppTheme::withOpacity(onSurface, 0.7));
    m_game->setPalette(gamePalette);
    m_game->setText(gameTitle);
    // Must follow setFont() above, because the cut is measured with the label's font metrics.
    elide();
    update();
}

// Cuts from m_fullName, not from the label's text, so a name shortened in a narrow row grows back
// when the row widens.
void PlaysPlayerListRow::elide()
{
    const int width = std::max(1, m_name->width());
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, width));
    m_name->setToolTip(m_fullName);
}

void PlaysPlayerListRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void PlaysPlayerListRow::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_current && !m_pressed) {
        return;
    }
    QPainter painter(this);
    const AppTheme& theme = AppTheme::of(this);
    // The press wins over the current mark: a pressed row gets 0.16 whether or not it is current,
    // an idle current row 0.10.
    painter.fillRect(rect(), AppTheme::withOpacity(theme.colors.primary, m_pressed ? 0.16 : 0.10));
}

void PlaysPlayerListRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
    }
}

void PlaysPlayerListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Letting go outside the row cancels the click; m_pressed is cleared either way, before the
    // signal goes out.
    const bool inside = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (inside) {
        emit clicked();
    }
}
