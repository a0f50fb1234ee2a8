/*
 * Lays out a top bar, a centred note and an initially empty content layout, and keeps the back
 * arrow in step with the navigator. The navigator is looked up from the widget whenever it is
 * needed instead of being stored. The first show that finds one subscribes to its route changes,
 * and updateBackArrow then works out the arrow afresh after each of them.
 */
#include "placeholder_page.h"

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlaceholderPage::PlaceholderPage(const QString& title, const QString& note, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new AppTopBar(title, this);
    layout->addWidget(m_topBar);
    // This stretch and the equal one at the end share the spare height, which keeps the note and
    // the content in the middle below the top bar.
    layout->addStretch(1);
    m_note = new QLabel(note, this);
    m_note->setObjectName(u"placeholderNote"_s);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setFont(AppTheme::light().text.bodyLarge);
    layout->addWidget(m_note);
    m_content = new QVBoxLayout();
    m_content->setContentsMargins(24, 16, 24, 0);
    m_content->setAlignment(Qt::AlignHCenter);
    layout->addLayout(m_content);
    layout->addStretch(1);
}

void PlaceholderPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Navigator* navigator = Navigator::of(this);
    // showEvent runs at every show, so the flag keeps the connection to a single one. If no
    // navigator is found, a later show tries again.
    if (navigator != nullptr && !m_followsNavigator) {
        // A page shown by a replacement appears before the page it replaces has gone.
        m_followsNavigator = true;
        connect(navigator, &Navigator::routesChanged, this, &PlaceholderPage::updateBackArrow);
    }
    updateBackArrow();
}

void PlaceholderPage::setAlwaysOffersBack(bool always)
{
    m_alwaysOffersBack = always;
    updateBackArrow();
}

void PlaceholderPage::updateBackArrow()
{
    const Navigator* navigator = Navigator::of(this);
    // With no navigator above the page the flag alone decides, so setAlwaysOffersBack also works
    // before the page is placed under one.
    m_topBar->setBackVisible(m_alwaysOffersBack || (navigator != nullptr && navigator->canPop()));
}

AppIconButton* PlaceholderPage::addRouteAction(const QString& iconName, const QString& tooltip, const QString& route)
{
    auto* button = new AppIconButton(iconName, tooltip);
    m_topBar->addAction(button);
    connect(button, &QAbstractButton::clicked, this, [this, route] {
        if (Navigator* navigator = Navigator::of(this)) {
            // Nobody waits for the page's result.
            QCoro::Task<QVariant> opened = navigator->pushNamed(route);
            Q_UNUSED(opened)
        }
    });
    return button;
}
