/*
 * Builds a Google or Apple sign-in button on top of AppButton. providerConfig ties each provider
 * to its texts and brand colours, which labelFor and the constructor read, while logo supplies the
 * icon. The callback given to the constructor or to setOnPressed also decides whether the button
 * is enabled.
 */
#include "social_sign_in_button.h"

#include <app/render/app_fonts.h>
#include <app/render/google_logo_painter.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSocialButtonHeight = 50;
constexpr int kLogoSize = 24;

// At a ratio of 2.0 the pixmap has 48 x 48 pixels. The ratio is set before painting, so the
// painter still works in the logical size of 24.
QPixmap googleLogoPixmap(qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(kLogoSize, kLogoSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    GoogleLogoPainter::paint(painter, QSizeF(kLogoSize, kLogoSize));
    return pixmap;
}

} // namespace

// labelFor runs before the base class is constructed, so it must work from its arguments alone and
// not touch the object.
SocialSignInButton::SocialSignInButton(SocialProvider provider, std::function<void()> onPressed, bool isSignUp,
                                       std::optional<QString> customLabel, QWidget* parent)
    : AppButton(labelFor(provider, isSignUp, customLabel), Variant::outlined, parent), m_provider(provider)
{
    setObjectName(provider == SocialProvider::google ? u"googleSignInButton"_s : u"appleSignInButton"_s);
    // `brand` in the configuration is a pointer to a member of the colour roles, so `.*` picks
    // this provider's colours out of the current theme.
    const AppColorRoles::SignInBrand& brand = AppTheme::of(this).roles.*providerConfig(provider).brand;
    setCustomColors(brand.background, brand.foreground, brand.border);
    setCornerRadius(12);
    setLeadingIcon(logo(provider, this), kLogoSize);
    setIconSpacing(12);
    setFixedHeight(kSocialButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont labelFont(AppFonts::family());
    labelFont.setPixelSize(16);
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    // Connected once; the handler reads m_onPressed at each click, so setOnPressed can replace the
    // callback without connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            m_onPressed();
        }
    });
    setOnPressed(std::move(onPressed));
}

void SocialSignInButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // An empty callback disables the button and any other enables it, which overrides an earlier
    // setEnabled call.
    setEnabled(static_cast<bool>(m_onPressed));
}

SocialSignInButton::ProviderConfig SocialSignInButton::providerConfig(SocialProvider provider)
{
    switch (provider) {
    case SocialProvider::google:
        return {u"Sign in with Google"_s, u"Sign up with Google"_s, &AppColorRoles::google};
    case SocialProvider::apple:
        return {u"Sign in with Apple"_s, u"Sign up with Apple"_s, &AppColorRoles::apple};
    }
    // Reached only by a value outside the enumerators. The inner call returns from the Google
    // case, so it goes one level deep.
    return providerConfig(SocialProvider::google);
}

QString SocialSignInButton::labelFor(SocialProvider provider, bool isSignUp, const std::optional<QString>& customLabel)
{
    // A custom label wins over isSignUp, even when it is an empty string.
    if (customLabel) {
        return *customLabel;
    }
    const ProviderConfig config = providerConfig(provider);
    return isSignUp ? config.signUpText : config.signInText;
}

QIcon SocialSignInButton::logo(SocialProvider provider, const QWidget* context)
{
    // The Apple logo is an icon tinted in the brand's foreground colour, so it depends on the
    // theme; the Google logo is painted without it.
    if (provider == SocialProvider::apple) {
        return MaterialIcons::icon(u"apple"_s, AppTheme::of(context).roles.apple.foreground, kLogoSize);
    }
    QIcon icon;
    // Two sizes, 24 and 48 pixels, let QIcon choose a sharp one for normal and for high-density
    // screens.
    icon.addPixmap(googleLogoPixmap(1.0));
    icon.addPixmap(googleLogoPixmap(2.0));
    return icon;
}
