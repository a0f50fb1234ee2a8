#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>

// A tick box with an optional label to its right; a click on the label ticks it too. In the error
// state its outline takes the error colour. Screens with a fixed look may set their own colours.
class AppCheckbox : public KitButton {
    Q_OBJECT
public:
    explicit AppCheckbox(const QString& label = {}, QWidget* parent = nullptr);

    bool hasError() const { return m_error; }
    void setError(bool error);

    // Outline while unticked, fill while ticked, the tick itself, and the error outline; an invalid
    // colour keeps the theme's.
    void setCustomColors(const QColor& outline, const QColor& fill, const QColor& check, const QColor& errorOutline,
                         const QColor& label = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_error = false;
    QColor m_outline;
    QColor m_fill;
    QColor m_check;
    QColor m_errorOutline;
    QColor m_label;
};
