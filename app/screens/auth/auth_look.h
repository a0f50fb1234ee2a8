#pragma once

#include <app/theme/app_color_roles.h>

#include <QColor>
#include <QString>

class AppButton;
class AppTextField;
class QLabel;
class QWidget;

// The fixed dark look that the sign-in, sign-up and password-reset screens share whatever the
// theme, in the theme's dark-page roles (AppColorRoles::DarkPage): a dark grey ground, white
// titles and field text, grey labels and icons, a lighter grey field fill, blue focus outline,
// main buttons and text links. Also the pieces built the same way on each of them: the e-mail and
// password fields, the main button, text links and the "OR" divider.
namespace auth_look {

inline constexpr int kMaxColumnWidth = 835;
inline constexpr int kMainButtonHeight = 50;

// The dark-page roles of the theme `widget` is under.
const AppColorRoles::DarkPage& pageLook(const QWidget* widget);

// Gives the screen the dark look (the kit's widgets under it draw their dark variants).
void applyScreenLook(QWidget* screen);

// An "Email" field; its validator is auth_form_rules::emailError.
AppTextField* makeEmailField(QWidget* parent);
// A password field with a lock icon and an eye button; its characters start hidden.
AppTextField* makePasswordField(const QString& label, QWidget* parent);
// Any other field of these screens.
AppTextField* makeField(const QString& label, const QString& iconName, QWidget* parent);

// The blue full-width main button, 50 high, bold 16-pixel text; while busy a small white spinner
// on a half-transparent blue takes the place of the text.
AppButton* makeMainButton(const QString& text, QWidget* parent);
// A text link; it stays enabled while the screen is busy.
AppButton* makeTextLink(const QString& text, const QColor& color, bool bold, QWidget* parent);
// Fits a text link's width to its text again, once a command has given it its text.
void hugText(AppButton* link);
// A prompt followed by a bold blue link, centred ("Don't have an account? Sign Up").
QWidget* makePromptWithLink(const QString& prompt, AppButton* link, QWidget* parent);
// A divider line with "OR" in its middle.
QWidget* makeOrDivider(QWidget* parent);
// A label in a fixed colour and pixel size.
QLabel* makeLabel(const QString& text, const QColor& color, int pixelSize, bool bold, QWidget* parent);

} // namespace auth_look
