#pragma once

#include <QColor>
#include <QString>

class AppButton;
class AppTextField;
class QLabel;
class QWidget;

// The fixed dark look that the sign-in, sign-up and password-reset screens share whatever the
// theme: grey 900 background, white titles and field text, grey labels and icons, grey 800 field
// fill, blue focus outline, main buttons and text links. Also the pieces built the same way on
// each of them: the e-mail and password fields, the main button, text links and the "OR" divider.
namespace auth_look {

inline constexpr QRgb kBackground = 0xFF212121; // grey 900
inline constexpr QRgb kFieldFill = 0xFF424242;  // grey 800
inline constexpr QRgb kBlue = 0xFF2196F3;
inline constexpr QRgb kBlue400 = 0xFF42A5F5;
inline constexpr QRgb kGrey = 0xFF9E9E9E; // grey 500
inline constexpr QRgb kGrey400 = 0xFFBDBDBD;
inline constexpr QRgb kGrey600 = 0xFF757575;
inline constexpr QRgb kRed = 0xFFF44336;
inline constexpr QRgb kRed400 = 0xFFEF5350;
inline constexpr QRgb kRedAccent = 0xFFFF5252;
inline constexpr QRgb kGreen = 0xFF4CAF50;
inline constexpr QRgb kGreen400 = 0xFF66BB6A;
inline constexpr int kMaxColumnWidth = 835;
inline constexpr int kMainButtonHeight = 50;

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
AppButton* makeTextLink(const QString& text, QRgb color, bool bold, QWidget* parent);
// Fits a text link's width to its text again, once a command has given it its text.
void hugText(AppButton* link);
// A prompt followed by a bold blue link, centred ("Don't have an account? Sign Up").
QWidget* makePromptWithLink(const QString& prompt, AppButton* link, QWidget* parent);
// A divider line with "OR" in its middle.
QWidget* makeOrDivider(QWidget* parent);
// A label in a fixed colour and pixel size.
QLabel* makeLabel(const QString& text, QRgb color, int pixelSize, bool bold, QWidget* parent);

} // namespace auth_look
