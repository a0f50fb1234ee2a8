#pragma once

class QWidget;

// Whether a screen takes keyboard shortcuts now: it is shown and focused (or nothing has the focus
// and its window is active), no popup, modal dialog, or sheet, dialog or menu of the navigator lies
// over it, and no text field has the focus (typing never runs a command).
bool screenTakesKeys(const QWidget* screen);
