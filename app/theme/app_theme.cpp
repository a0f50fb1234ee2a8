/*
 * Builds the two themes, attaches one to a widget subtree and finds the one that governs a widget.
 * applyTo records the brightness as a dynamic property on the subtree's root, and of climbs the
 * parents to the nearest such record, so an inner root overrides an outer one. The themes are
 * function-local statics handed out by const reference, so a reference stays valid while the
 * program runs. The font family is read during a theme's build, so whatever AppFonts reports at
 * the first use stays in that theme.
 */
#include "app_theme.h"

#include <app/render/app_fonts.h>

#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// applyTo writes this key and of reads it. The value is the brightness as an int; a widget that
// was never themed returns an invalid variant, which keeps "no theme here" distinct from either
// brightness.
constexpr const char* kThemeProperty = "gridwrightThemeBrightness";

QFont makeFont(const QString& family, int pixelSize, QFont::Weight weight, qreal letterSpacing = 0.0)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Zero is skipped so that the spacing stays unset in the font and can still be inherited,
    // instead of being fixed at zero.
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The old look of a subtree, laid over it and faded out while the new theme shows through.
class ThemeCrossfade final : public QWidget {
public:
    // The overlay is a child of the root it covers, so it goes with the root if that is destroyed
    // during the fade; otherwise it deletes itself when the animation ends.
    ThemeCrossfade(QWidget* root, QPixmap before, int durationMs) : QWidget(root), m_before(std::move(before))
    {
        setObjectName(u"themeCrossfade"_s);
        // Clicks pass through to the widgets underneath, which stay usable during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(root->rect());
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setDuration(durationMs);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toReal();
            update();
        });
        // Deletion is deferred because the animation is a child of this widget and is still
        // emitting its signal at this point.
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        // The overlay must lie above its siblings to hide the new look, and a child added to a
        // visible parent stays hidden until it is shown.
        raise();
        show();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_before);
    }

private:
    QPixmap m_before;
    qreal m_opacity = 1.0;
};

} // namespace

const AppTheme& AppTheme::light()
{
    static const AppTheme theme = build(Brightness::light);
    return theme;
}

const AppTheme& AppTheme::dark()
{
    static const AppTheme theme = build(Brightness::dark);
    return theme;
}

const AppTheme& AppTheme::forBrightness(Brightness brightness)
{
    return brightness == Brightness::dark ? dark() : light();
}

AppTheme AppTheme::build(Brightness brightness)
{
    const bool isDark = brightness == Brightness::dark;
    AppTheme t;
    t.brightness = brightness;
    t.colors = ColorScheme::fromSeed(kSeedColor, brightness);

    ColorScheme& c = t.colors;
    // These assignments must follow fromSeed, which fills the whole scheme. Setting primary here
    // makes it exactly the seed colour in both themes.
    c.primary = QColor::fromRgba(kSeedColor);
    c.onPrimary = QColor::fromRgba(0xFFFFFFFF);
    c.surfaceTint = Qt::transparent; // surfaces carry no elevation tint
    c.background = QColor::fromRgba(isDark ? 0xFF161819 : 0xFFF5F5F5);
    c.surface = QColor::fromRgba(isDark ? 0xFF44474A : 0xFFFFFFFF);
    c.onSurface = QColor::fromRgba(isDark ? 0xFFFFFFFF : 0xFF1A1A1A);
    // This copies the value assigned just above, so it has to stay after it; the app bar's
    // foreground below depends on it in the same way.
    c.onBackground = c.onSurface;
    c.surfaceContainerHighest = QColor::fromRgba(isDark ? 0xFF51555A : 0xFFEEEEEE);
    c.onSurfaceVariant = QColor::fromRgba(isDark ? 0xFFBDBDBD : 0xFF757575);
    c.outline = QColor::fromRgba(isDark ? 0xFF6A6F74 : 0xFFBDBDBD);
    c.outlineVariant = QColor::fromRgba(isDark ? 0xFF5C6166 : 0xFFE0E0E0);
    t.inputFill = QColor::fromRgba(isDark ? 0xFF2E3134 : 0xFFEEEEEE);
    t.appBarBackground = QColor::fromRgba(isDark ? 0xFF161819 : 0xFFFFFFFF);
    t.appBarForeground = c.onSurface;
    t.cardElevation = isDark ? 0 : 1;
    t.appBarElevation = 0;
    t.roles = AppColorRoles::standard(brightness);

    const QString family = AppFonts::family();
    TextStyles& s = t.text;
    s.displayLarge = makeFont(family, 57, QFont::Normal, -0.25);
    s.displayMedium = makeFont(family, 45, QFont::Normal);
    s.displaySmall = makeFont(family, 36, QFont::Normal);
    s.headlineLarge = makeFont(family, 32, QFont::Normal);
    s.headlineMedium = makeFont(family, 28, QFont::Normal);
    s.headlineSmall = makeFont(family, 24, QFont::Normal);
    s.titleLarge = makeFont(family, 22, QFont::Normal);
    s.titleMedium = makeFont(family, 16, QFont::Medium, 0.15);
    s.titleSmall = makeFont(family, 14, QFont::Medium, 0.1);
    s.bodyLarge = makeFont(family, 16, QFont::Normal, 0.5);
    s.bodyMedium = makeFont(family, 14, QFont::Normal, 0.25);
    s.bodySmall = makeFont(family, 12, QFont::Normal, 0.4);
    s.labelLarge = makeFont(family, 14, QFont::Medium, 0.1);
    s.labelMedium = makeFont(family, 12, QFont::Medium, 0.5);
    s.labelSmall = makeFont(family, 11, QFont::Medium, 0.5);
    return t;
}

const AppTheme& AppTheme::of(const QWidget* widget)
{
    // The climb starts at the widget itself and crosses window borders, so a dialog finds the
    // theme of its parent widget. A null widget skips the loop and gets the light theme.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant marker = w->property(kThemeProperty);
        if (marker.isValid()) {
            return marker.toInt() == static_cast<int>(Brightness::dark) ? dark() : light();
        }
    }
    return light();
}

void AppTheme::applyTo(QWidget* root, Brightness brightness, int transitionMs)
{
    if (root == nullptr) {
        return;
    }
    const AppTheme& theme = forBrightness(brightness);
    // The old marker must be read before it is overwritten below, or no change would be detected.
    const QVariant previous = root->property(kThemeProperty);
    const bool changes = !previous.isValid() || previous.toInt() != static_cast<int>(brightness);
    // A first application counts as a change but does not fade, since there is no earlier theme to
    // fade from. The snapshot has to be taken before the palette and font change. If an earlier
    // fade is still running, its overlay is captured too, so the new fade starts from what is on
    // screen.
    if (transitionMs > 0 && changes && previous.isValid() && root->isVisible() && !root->size().isEmpty()) {
        new ThemeCrossfade(root, root->grab(), transitionMs);
    }
    // The marker is set before the palette and font because those calls send change events at
    // once, and a handler that asks AppTheme::of must already get the new theme.
    root->setProperty(kThemeProperty, static_cast<int>(brightness));
    root->setPalette(theme.palette());
    root->setFont(theme.text.bodyMedium);
    // A child widget does not fill its own background by default; with this it is painted in the
    // palette's Window colour.
    root->setAutoFillBackground(true);
    // Tool tips are top-level windows of their own; the outermost themed widget sets their colours.
    bool outermost = true;
    // One themed ancestor at any height is enough to clear the flag, so theming a nested subtree
    // leaves the tool tips' application-wide look alone.
    for (const QWidget* w = root->parentWidget(); w != nullptr; w = w->parentWidget()) {
        outermost = outermost && !w->property(kThemeProperty).isValid();
    }
    if (outermost) {
        QToolTip::setPalette(theme.palette());
        QToolTip::setFont(theme.text.bodySmall);
    }
    if (changes) {
        // Custom-painted widgets read the theme when they paint; repaint the whole subtree.
        root->update();
        // The search is recursive, so widgets at any depth are repainted. When the brightness
        // stays the same, the palette and font are applied again but this explicit repaint is
        // skipped.
        for (QWidget* child : root->findChildren<QWidget*>()) {
            child->update();
        }
    }
}

QPalette AppTheme::palette() const
{
    const ColorScheme& c = colors;
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, inputFill);
    p.setColor(QPalette::AlternateBase, c.surfaceContainerHighest);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::LinkVisited, c.primary);
    p.setColor(QPalette::Light, c.surfaceContainerHighest);
    p.setColor(QPalette::Midlight, c.outlineVariant);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Shadow, c.shadow);
    // The calls above set a colour for every colour group, so the disabled variants must come
    // after them or they would be overwritten.
    const QColor disabledText = withOpacity(c.onSurface, state.disabledContent);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(c.onSurface, state.disabledContainer));
    return p;
}

QColor AppTheme::withOpacity(QColor color, qreal opacity)
{
    // The opacity multiplies the alpha the colour already has: 0.5 at an opacity of 0.38 becomes
    // 0.19.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor AppTheme::blend(const QColor& base, const QColor& overlay, qreal opacity)
{
    // The overlay's own alpha scales the opacity, so a transparent overlay leaves the base as it
    // is. White over black at 0.08 gives 0.08 in each channel, about 20 of 255. The result keeps
    // the base's alpha.
    const qreal a = overlay.alphaF() * opacity;
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + overlay.redF() * a),
                            static_cast<float>(base.greenF() * (1 - a) + overlay.greenF() * a),
                            static_cast<float>(base.blueF() * (1 - a) + overlay.blueF() * a), base.alphaF());
}
