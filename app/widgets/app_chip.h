#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>

// A compact 32-pixel chip. Assist chips start an action; filter chips toggle (checked shows a tick
// on a tonal fill); input chips stand for an entered value and offer a remove cross (a click on
// it, Delete or Backspace emits removeRequested).
class AppChip : public KitButton {
    Q_OBJECT
public:
    enum class Variant { assist, filter, input };

    explicit AppChip(const QString& text = {}, Variant variant = Variant::assist, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    void setIconName(const QString& name);
    // The colour of the leading icon (a concept's dot); none: the theme's.
    void setIconColor(const QColor& color);

    QSize sizeHint() const override;

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF removeArea() const;
    QString leadingIcon() const;

    Variant m_variant;
    QString m_iconName;
    QColor m_iconColor;
};
