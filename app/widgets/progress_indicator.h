#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// The shared part of the circular and linear progress indicators: an optional value (0..1;
// none means indeterminate), a colour (the theme's primary by default) and an animation that runs
// only while the indicator is indeterminate and visible.
class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    // A value makes the indicator determinate; std::nullopt makes it indeterminate.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }
    bool isIndeterminate() const { return !m_value.has_value(); }
    bool isAnimating() const;

    void setColor(const QColor& color);
    QColor color() const;

protected:
    qreal phase() const { return m_phase; }
    void setCycleMs(int ms);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    std::optional<qreal> m_value;
    QColor m_color;
    QVariantAnimation* m_animation = nullptr;
    qreal m_phase = 0.0;
};
