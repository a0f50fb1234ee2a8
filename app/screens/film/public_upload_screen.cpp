/*
 * Shows one fixed message on the dark film theme, under a bar with a back arrow. The token is only
 * kept for token() to return; nothing here acts on it. A back press also calls leave(), which
 * matters when the page has none beneath it.
 */
#include "public_upload_screen.h"

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/view_task.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The label's side margins count towards this width: 560 less 32 on each side leaves at most 496
// pixels of text.
constexpr int kPublicUploadMaxWidth = 560;

} // namespace

PublicUploadScreen::PublicUploadScreen(QString token, QWidget* parent) : QWidget(parent), m_token(std::move(token))
{
    setObjectName(u"PublicUploadScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(u"Upload game film"_s, content);
    m_topBar->setBackVisible(true);
    column->addWidget(m_topBar);
    // The bar pops the page when there is one beneath; opened from a link as the only page, the
    // arrow leads to the sign-in screen.
    connect(m_topBar, &AppTopBar::backPressed, this, [this] { leave(); });

    const AppTheme& theme = AppTheme::dark();
    m_message = new QLabel(u"Open this link in a web browser to upload film."_s, content);
    m_message->setObjectName(u"public-upload-message"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(32, 32, 32, 32);
    m_message->setMaximumWidth(kPublicUploadMaxWidth);
    QFont font = theme.text.bodyLarge;
    font.setPixelSize(16);
    m_message->setFont(font);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(theme.colors.onSurface, 0.7));
    m_message->setPalette(palette);
    // Equal stretches above and below keep the message in the middle of the free height.
    column->addStretch();
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addStretch();

    FilmDarkTheme::wrapScreen(this, content);
}

void PublicUploadScreen::leave()
{
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    // With a page beneath, the bar has its own pop, and acting here as well would navigate twice
    // for one press.
    if (navigator->canPop()) {
        return;
    }
    // Replacing the route, rather than pushing one, leaves no upload page beneath the sign-in
    // screen to come back to.
    detachViewTask(this, navigator->pushReplacementNamed(u"/login"_s), QString());
}
