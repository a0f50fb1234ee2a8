#pragma once

#include <app/theme/app_color_roles.h>
#include <app/widgets/app_button.h>

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

enum class SocialProvider { google, apple };

// The Google or Apple button of the sign-in, sign-up and account screens: full width, 50 pixels
// high, corner radius 12, in the provider's own colours with its 24-pixel logo, 12 pixels before
// the label. The label is the custom one when given, else the provider's sign-up or sign-in text.
// Without an action the button is disabled.
class SocialSignInButton : public AppButton {
    Q_OBJECT
public:
    struct ProviderConfig {
        QString signInText;
        QString signUpText;
        // The provider's colours among the theme's roles.
        AppColorRoles::SignInBrand AppColorRoles::*brand = nullptr;
    };

    SocialSignInButton(SocialProvider provider, std::function<void()> onPressed, bool isSignUp = false,
                       std::optional<QString> customLabel = std::nullopt, QWidget* parent = nullptr);

    SocialProvider provider() const { return m_provider; }
    // Replaces the action; an empty one disables the button.
    void setOnPressed(std::function<void()> onPressed);

    static ProviderConfig providerConfig(SocialProvider provider);
    // The label shown for these parameters.
    static QString labelFor(SocialProvider provider, bool isSignUp, const std::optional<QString>& customLabel);
    // The provider's 24-by-24 logo, in its colours of the theme that governs the context.
    static QIcon logo(SocialProvider provider, const QWidget* context);

private:
    SocialProvider m_provider;
    std::function<void()> m_onPressed;
};
