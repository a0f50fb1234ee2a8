#pragma once

#include <QString>

class QLabel;
class QWidget;

// A centred, wrapping text of the film screens: the dark theme's text colour at `opacity`.
QLabel* filmTextLabel(const QString& text, int pixelSize, bool bold, qreal opacity, QWidget* parent);
