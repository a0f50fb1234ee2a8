#pragma once

#include <QMargins>

class QBoxLayout;
class QVBoxLayout;
class QWidget;

// Adds to `layout` of `screen` a frameless scroll area over the screen's own background holding
// one column, centred horizontally and at most `maxWidth` wide (0: the full width), inside
// `margins`. Answers the column's layout (no margins, no spacing); its parent widget is the column.
// Only vertical scrolling: the column always fits the width, and the scroll bar coming or going
// neither moves nor narrows it (it takes its room from the right margin).
QVBoxLayout* addCenteredScrollColumn(QWidget* screen, QBoxLayout* layout, int maxWidth, QMargins margins);
