/*
 * Lays out a fixed-height bar with a back arrow, a title and trailing actions, and keeps them in
 * one foreground colour. applyThemeColors() sets the title font and the colours in one place; the
 * constructor, addAction(), setForegroundColor() and palette changes all lead to it. The
 * background is painted separately, straight from the theme, so no copy of its colour is kept.
 */
#include "app_top_bar.h"

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarHeight = 64;

} // namespace

AppTopBar::AppTopBar(const QString& title, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 12, 0);
    layout->setSpacing(4);
    m_back = new AppIconButton(u"arrow_back"_s, tr("Back"), this);
    m_back->setObjectName(u"topBarBack"_s);
    m_back->setButtonSize(48);
    m_back->hide();
    layout->addWidget(m_back);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"topBarTitle"_s);
    m_title->setContentsMargins(12, 0, 0, 0);
    layout->addWidget(m_title, 1);
    m_actions = new QHBoxLayout();
    m_actions->setSpacing(0);
    layout->addLayout(m_actions);

    // backPressed goes out before the navigator is asked, so listeners hear of a press even when
    // the pop is then refused. The returned task is dropped without waiting; a QCoro task goes on
    // running without its handle.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        emit backPressed();
        if (Navigator* navigator = Navigator::of(this)) {
            QCoro::Task<bool> ignored = navigator->maybePop();
            Q_UNUSED(ignored)
        }
    });
    applyThemeColors();
}

void AppTopBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString AppTopBar::title() const
{
    return m_title->text();
}

void AppTopBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
    // A hidden arrow takes no room in the layout, so the title makes up for it: 4 of bar margin
    // plus 12 gives 16 pixels from the edge.
    m_title->setContentsMargins(visible ? 4 : 12, 0, 0, 0);
}

void AppTopBar::addAction(QWidget* action)
{
    if (action != nullptr) {
        action->setParent(this);
        m_actions->addWidget(action);
        // The new action's icon has to be coloured here, since earlier passes could not find it.
        applyThemeColors();
    }
}

void AppTopBar::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void AppTopBar::setForegroundColor(const QColor& color)
{
    m_foreground = color;
    applyThemeColors();
}

QSize AppTopBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), kBarHeight};
}

void AppTopBar::paintEvent(QPaintEvent*)
{
    if (m_transparent) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).appBarBackground);
}

void AppTopBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
    QWidget::changeEvent(event);
}

void AppTopBar::applyThemeColors()
{
    const AppTheme& theme = AppTheme::of(this);
    const QColor foreground = m_foreground.isValid() ? m_foreground : theme.appBarForeground;
    m_title->setFont(theme.text.titleLarge);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, foreground);
    m_title->setPalette(palette);
    m_back->setIconColor(foreground);
    // The search goes through all descendants, so buttons nested inside an action widget are
    // coloured too.
    for (AppIconButton* action : findChildren<AppIconButton*>()) {
        if (action != m_back) {
            action->setIconColor(foreground);
        }
    }
}
