/*
 * Paints a small text pill that sizes itself to its text and stays in a corner of its parent.
 * dress finds or creates the badge of a card, setText shows or hides it, and place computes the
 * geometry again after a text change or, through the event filter, after the card resizes.
 */
#include "clip_count_badge.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Under the translucent pill, so that its light text reads over a light card as over a dark one.
constexpr QRgb kBadgeBacking = 0xE6212121; // grey 900 at 90 %
constexpr int kBadgePadX = 8;
constexpr int kBadgePadY = 3;
constexpr int kBadgeTextPixels = 11;

// Used for both measuring and painting; if the two differed, the text would no longer fit the
// pill.
QFont clipBadgeFont(QFont font)
{
    font.setBold(true);
    font.setPixelSize(kBadgeTextPixels);
    return font;
}

} // namespace

ClipCountBadge::ClipCountBadge(QWidget* card) : QWidget(card)
{
    setObjectName(u"clip-count-badge"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The badge gets no event of its own when its parent resizes, so it watches the parent's. The
    // card must not be null.
    card->installEventFilter(this);
    hide();
}

void ClipCountBadge::dress(QWidget* card, const QString& text)
{
    // Looks at direct children only, so a badge on a card nested inside this one is not mistaken
    // for its own.
    auto* badge = card->findChild<ClipCountBadge*>(QString(), Qt::FindDirectChildrenOnly);
    if (badge == nullptr) {
        if (text.isEmpty()) {
            return;
        }
        badge = new ClipCountBadge(card);
    }
    badge->setText(text);
}

void ClipCountBadge::setText(const QString& text)
{
    m_text = text;
    setVisible(!text.isEmpty());
    place();
    update();
}

QSize ClipCountBadge::sizeHint() const
{
    const QFontMetrics metrics(clipBadgeFont(font()));
    return {metrics.horizontalAdvance(m_text) + 2 * kBadgePadX, metrics.height() + 2 * kBadgePadY};
}

void ClipCountBadge::place()
{
    const QSize size = sizeHint();
    const QWidget* card = parentWidget();
    // A 46x19 badge on a 200x100 card lands at x = 200 - 6 - 46 = 148 and y = 100 - 6 - 19 = 75.
    setGeometry(card->width() - kCornerInset - size.width(), card->height() - kCornerInset - size.height(),
                size.width(), size.height());
    raise();
}

bool ClipCountBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ClipCountBadge::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(QColor::fromRgba(kBadgeBacking));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(QColor::fromRgba(kFill));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(QColor::fromRgb(kInk));
    painter.setFont(clipBadgeFont(font()));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
