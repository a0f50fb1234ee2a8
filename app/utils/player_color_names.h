#pragma once

#include <QColor>
#include <QString>

// The English name of a colour, for players that have no label (notes, printed output): the name
// of the table entry with exactly this ARGB value, else of the entry nearest in red, green and blue
// (squared distance, alpha ignored; the first of equal distances in table order wins).
QString colorName(const QColor& color);
