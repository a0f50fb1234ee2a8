/*
 * Builds the shared pieces of the sign-in screens from one set of colours, which pageLook() reads
 * from the theme the given widget is under. A screen takes applyScreenLook() first; the builders
 * then read the dark roles through the parent they are given and fix them in the new widget. The
 * more specific builders rest on the general ones: both special fields on makeField(), and the
 * prompt and divider rows on makeLabel().
 */
#include "auth_look.h"

#include <app/models/auth_form_rules.h>
#include <app/render/app_fonts.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace auth_look {

namespace {

// Sized in pixels, not points, so text keeps its proportion to the fixed heights and widths set
// here.
QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f(AppFonts::family());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFrame* dividerLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The frame draws no shape of its own; the visible line is its background, filled with the
    // Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, pageLook(parent).outline);
    line->setPalette(palette);
    return line;
}

} // namespace

const AppColorRoles::DarkPage& pageLook(const QWidget* widget)
{
    return AppTheme::of(widget).roles.darkPage;
}

void applyScreenLook(QWidget* screen)
{
    // Must come before pageLook(), which would otherwise read the roles of the theme the screen
    // was under until now.
    AppTheme::applyTo(screen, Brightness::dark);
    const AppColorRoles::DarkPage& look = pageLook(screen);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, look.authBackground);
    palette.setColor(QPalette::WindowText, look.text);
    palette.setColor(QPalette::Text, look.text);
    screen->setPalette(palette);
    screen->setAutoFillBackground(true);
}

// The parent has to be under the wanted theme already, because the colours are read once, here,
// and set as fixed ones.
AppTextField* makeField(const QString& label, const QString& iconName, QWidget* parent)
{
    auto* field = new AppTextField(label, parent);
    field->setLeadingIcon(iconName);
    const AppColorRoles::DarkPage& look = pageLook(parent);
    AppTextField::Colors colors;
    colors.fill = look.fieldFill;
    colors.text = look.text;
    colors.label = look.mutedText;
    colors.focusedLabel = look.accent;
    colors.icon = look.mutedText;
    colors.focusedBorder = look.accent;
    colors.supporting = look.mutedText;
    colors.error = look.errorText;
    field->setCustomColors(colors);
    // Room for one line of message is kept under every field, so a message showing up moves
    // nothing.
    field->setReservesSupportingLine(true);
    return field;
}

AppTextField* makeEmailField(QWidget* parent)
{
    AppTextField* field = makeField(u"Email"_s, u"email"_s, parent);
    field->setObjectName(u"emailField"_s);
    // The hints only steer on-screen keyboards and input methods; what is accepted is decided by
    // the validator.
    field->setFieldInputHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    field->setValidator(&auth_form_rules::emailError);
    return field;
}

// Sets no validator, so the rule for the password is left to the caller, as the email link dialog
// does with its six characters.
AppTextField* makePasswordField(const QString& label, QWidget* parent)
{
    AppTextField* field = makeField(label, u"lock"_s, parent);
    field->setPasswordMode(true);
    field->setFieldInputHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    return field;
}

AppButton* makeMainButton(const QString& text, QWidget* parent)
{
    auto* button = new AppButton(text, AppButton::Variant::filled, parent);
    button->setCustomColors(pageLook(parent).accent, pageLook(parent).text);
    button->setCornerRadius(8);
    button->setFixedHeight(kMainButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFont(font(16, QFont::Bold));
    return button;
}

AppButton* makeTextLink(const QString& text, const QColor& color, bool bold, QWidget* parent)
{
    auto* link = new AppButton(text, AppButton::Variant::text, parent);
    link->setCustomColors(Qt::transparent, color);
    link->setCornerRadius(6);
    link->setFont(font(14, bold ? QFont::Bold : QFont::Medium));
    link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // After setFont(), since the width is measured with the link's own font.
    hugText(link);
    return link;
}

// The width is fixed, so it does not follow a later change of text or font by itself. The 20
// pixels are added to the text's width: a text 62 wide gives a link 82 wide.
void hugText(AppButton* link)
{
    // Hugs its text, so that it reads as part of the sentence before it and lines up with the
    // edge of the fields above it.
    link->setFixedWidth(QFontMetrics(link->font()).horizontalAdvance(link->text()) + 20);
}

QWidget* makePromptWithLink(const QString& prompt, AppButton* link, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(makeLabel(prompt, pageLook(parent).secondaryText, 14, false, row));
    // The link was made under another parent; from here the row owns it and deletes it.
    link->setParent(row);
    layout->addWidget(link);
    layout->addStretch(1);
    return row;
}

QWidget* makeOrDivider(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Both lines have stretch 1 and so share what is left. In a row 300 wide with a label of 20
    // and two gaps of 16, each line gets 124.
    layout->addWidget(dividerLine(row), 1, Qt::AlignVCenter);
    layout->addWidget(makeLabel(u"OR"_s, pageLook(parent).mutedText, 13, false, row));
    layout->addWidget(dividerLine(row), 1, Qt::AlignVCenter);
    return row;
}

QLabel* makeLabel(const QString& text, const QColor& color, int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font(pixelSize, bold ? QFont::Bold : QFont::Normal));
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace auth_look
