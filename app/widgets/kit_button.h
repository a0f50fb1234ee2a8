#pragma once

#include <QAbstractButton>

// What every button of the kit shares: a pointing cursor while enabled, hover repaints, Enter and
// Return press it like Space does, and a focus ring only for focus reached by the keyboard.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
};
