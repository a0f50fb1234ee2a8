#pragma once

#include <app/widgets/kit_button.h>

class QVariantAnimation;

// An on/off switch, 52 by 32. On: a primary thumb on a primary track at half opacity. Off: a small
// outlined thumb on the container track. The thumb slides between the two.
class AppSwitch : public KitButton {
    Q_OBJECT
public:
    explicit AppSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QVariantAnimation* m_slide = nullptr;
    qreal m_position = 0.0; // 0 off .. 1 on
};
