#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>
#include <QFont>
#include <QIcon>

class CircularProgressIndicator;

// The kit's push button in the Material styles: filled (primary with white text), tonal, outlined
// (primary text and outline) and text (primary text). A destructive button takes the error
// colour. While busy it shows a small spinner in place of its label and is disabled. Enter and
// Space press it when it has focus.
class AppButton : public KitButton {
    Q_OBJECT
public:
    enum class Variant { filled, tonal, outlined, text };

    explicit AppButton(const QString& text = {}, Variant variant = Variant::filled, QWidget* parent = nullptr);
    ~AppButton() override;

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);

    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);

    // Busy: a spinner replaces the label and the button is disabled; leaving busy enables it.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    // A leading icon from the Material icon font, by name, drawn in the label's colour; empty for
    // none.
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }
    // A leading icon of any kind (a logo), drawn as it is, at a size; it replaces the named icon.
    void setLeadingIcon(const QIcon& icon, int size = 18);
    // Gap between the icon and the label (8 by default).
    void setIconSpacing(int pixels);

    // Where the icon and label sit: centred (the default) or at the start edge, as in lists.
    void setContentAlignment(Qt::Alignment alignment);

    // Corner radius in pixels; negative for fully rounded ends (the default).
    void setCornerRadius(int radius);

    // A fixed look that ignores the theme (for screens with their own palette). An invalid border
    // colour draws no border.
    void setCustomColors(const QColor& background, const QColor& foreground, const QColor& border = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Look {
        QColor background;
        QColor foreground;
        QColor border;
    };
    Look currentLook() const;
    qreal radius() const;
    int horizontalPadding() const;
    bool hasIcon() const { return !m_iconName.isEmpty() || !m_leadingIcon.isNull(); }
    // The label's width in the button's font, measured once while the text and the font stay (a
    // layout asks for the size hints again and again, and measuring shapes the text each time).
    int labelWidth() const;

    Variant m_variant;
    bool m_destructive = false;
    bool m_busy = false;
    QString m_iconName;
    QIcon m_leadingIcon;
    int m_iconSize = 18;
    int m_iconSpacing = 8;
    int m_cornerRadius = -1;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_hasCustomColors = false;
    Look m_custom;
    CircularProgressIndicator* m_spinner = nullptr;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_measuredWidth = -1;
};
