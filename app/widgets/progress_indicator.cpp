/*
 * Keeps the value, colour and phase that an indicator is drawn from. A looping animation carries
 * the phase from 0 to 1 and asks for a repaint at each step. Setting the value, showing and hiding
 * all end in updateAnimation, the one place that starts or stops it.
 */
#include "progress_indicator.h"

#include <app/theme/app_theme.h>

#include <QVariantAnimation>

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
    setAccessibleName(tr("Loading"));
}

void ProgressIndicator::setValue(std::optional<qreal> value)
{
    // An empty value passes through and stays indeterminate; a number is clamped, so 1.3 becomes
    // 1.0.
    if (value) {
        value = qBound<qreal>(0.0, *value, 1.0);
    }
    m_value = value;
    updateAnimation();
    update();
}

bool ProgressIndicator::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ProgressIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor ProgressIndicator::color() const
{
    // The theme is looked up at each call, so its primary applies until a valid colour is set, and
    // again after an invalid one is.
    return m_color.isValid() ? m_color : AppTheme::of(this).colors.primary;
}

void ProgressIndicator::setCycleMs(int ms)
{
    m_animation->setDuration(ms);
}

void ProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void ProgressIndicator::updateAnimation()
{
    if (isIndeterminate() && isVisible()) {
        // A repeated std::nullopt leaves a running animation alone, so the phase goes on without a
        // jump.
        if (m_animation->state() != QAbstractAnimation::Running) {
            m_animation->start();
        }
    } else {
        m_animation->stop();
    }
}
