#pragma once

class QWidget;

// Whether the widget takes typed text (line and text edits, spin boxes): screens that bind plain
// keys leave those keys to it while it has the focus.
bool isTextInput(const QWidget* widget);
