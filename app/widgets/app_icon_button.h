#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>
#include <QPainterPath>

// A round button showing one Material icon (by name), 40 pixels with a 24-pixel icon by default.
// Checkable icon buttons may show another icon while checked (an eye and a crossed-out eye). The
// tooltip doubles as the accessible name.
class AppIconButton : public KitButton {
    Q_OBJECT
public:
    // overFilm: a white icon on a translucent black disc (the theme's film badge colours), which
    // keeps a button over a playing film visible on bright and dark frames alike.
    enum class Variant { standard, filled, tonal, outlined, overFilm };

    explicit AppIconButton(const QString& iconName = {}, const QString& tooltip = {}, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }
    // Icon shown while checked; empty to keep the same icon.
    void setCheckedIconName(const QString& name);
    // The icon on display now.
    QString currentIconName() const;

    void setVariant(Variant variant);
    void setIconSize(int pixels);
    void setButtonSize(int pixels);
    // A fixed icon colour that ignores the theme; invalid to follow it.
    void setIconColor(const QColor& color);
    // A drawn icon on the icon font's 24-unit grid, shown in place of the named glyph (for a
    // shape the font lacks); an empty path shows the glyph again.
    void setIconPath(const QPainterPath& path);
    QPainterPath iconPath() const { return m_iconPath; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QString m_checkedIconName;
    Variant m_variant = Variant::standard;
    int m_iconSize = 24;
    int m_buttonSize = 40;
    QColor m_iconColor;
    QPainterPath m_iconPath;
};
