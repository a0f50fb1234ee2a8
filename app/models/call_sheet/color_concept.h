#pragma once

#include <app/models/film/document_read_result.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

class DocumentReader;

// One entry of a call sheet's colour key: a kind of play ("Run game") and the colour its slots
// are filled with. Stored as {"id", "label", "color": the ARGB value as an integer}.
struct ColorConcept {
    QString id;
    QString label;
    quint32 colorValue = 0xFF9E9E9E;

    QColor color() const { return QColor::fromRgba(colorValue); }
    // A copy with the same id.
    ColorConcept copyWith(std::optional<QString> newLabel, std::optional<quint32> newColorValue = std::nullopt) const;

    QVariantMap toMap() const;
    // "id" and "label" absent: empty text; "color" absent: 0xFF9E9E9E. A colour is kept by its low
    // 32 bits, as stored by any writer (4293467747 and -1 read as 0xFFE91E63 and 0xFFFFFFFF); a
    // fraction is dropped. A value of another kind, or a number that is not finite, fails the read.
    static DocumentReadResult<ColorConcept> fromMap(const QVariantMap& map);

    friend bool operator==(const ColorConcept&, const ColorConcept&) = default;
};

// The colour key of every built-in template and of a sheet whose stored key is empty: "run" "Run
// game" 0xFF2E7D32, "quick" "Quick game" 0xFF1565C0, "drop" "Drop back" 0xFF6A1B9A, "screen"
// "Screen" 0xFFEF6C00, "shot" "Shot play" 0xFFC62828, "double" "Double move" 0xFF00838F.
const QList<ColorConcept>& defaultColorKey();

// The colours offered for concepts, in order; the first six are the default key's.
inline constexpr std::array<quint32, 12> conceptPalette{0xFF2E7D32, 0xFF1565C0, 0xFF6A1B9A, 0xFFEF6C00,
                                                        0xFFC62828, 0xFF00838F, 0xFFAD1457, 0xFF4E342E,
                                                        0xFF455A64, 0xFFF9A825, 0xFF283593, 0xFF9E9E9E};

// The concepts' maps in order.
QVariantList colorKeyToList(const QList<ColorConcept>& concepts);
// The colour key under "colorKey" of a sheet or template: a list of concept maps; absent or
// empty, defaultColorKey().
QList<ColorConcept> readColorKey(DocumentReader& reader);
