/*
 * Converts colour concepts between memory, where a colour is an unsigned 32-bit ARGB value, and
 * stored maps, where it is a 64-bit integer. Reading goes from readColorKey through fromMap to
 * colorBits, which reduces the stored number to 32 bits. Writing goes from colorKeyToList through
 * toMap.
 */
#include "color_concept.h"

#include <app/models/film/document_reader.h>

#include <platform/documents/document_values.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The low 32 bits of a stored colour number; none (with the reason) when it is no finite number.
std::optional<quint32> colorBits(const QVariant& stored, QString* reason)
{
    using platform::document_values::Kind;
    if (platform::document_values::kindOf(stored) == Kind::Integer) {
        // Both casts wrap modulo 2^32, so a colour written as a signed number keeps its bits:
        // -1499549 becomes 4293467747, which is 0xFFE91E63.
        return static_cast<quint32>(static_cast<quint64>(stored.toLongLong()));
    }
    const std::optional<double> number = DocumentReader::realOf(stored, reason);
    if (!number) {
        return std::nullopt;
    }
    // Reduced modulo 2^32 first, so that numbers beyond the 64-bit range keep their low bits too.
    const double low = std::fmod(std::trunc(*number), 4294967296.0);
    // fmod keeps the sign of its dividend, so a negative remainder is lifted by 2^32 before the
    // cast; converting an out-of-range double to an integer is undefined. For example, -1.5
    // truncates to -1 and becomes 4294967295, or 0xFFFFFFFF.
    return static_cast<quint32>(static_cast<qint64>(low < 0 ? low + 4294967296.0 : low));
}

} // namespace

ColorConcept ColorConcept::copyWith(std::optional<QString> newLabel, std::optional<quint32> newColorValue) const
{
    ColorConcept copy = *this;
    if (newLabel) {
        copy.label = std::move(*newLabel);
    }
    if (newColorValue) {
        copy.colorValue = *newColorValue;
    }
    return copy;
}

QVariantMap ColorConcept::toMap() const
{
    // Widened to 64 bits because an opaque colour exceeds a signed 32-bit int: 0xFF2E7D32 is
    // stored as the positive 4281236786.
    return {{u"id"_s, id}, {u"label"_s, label}, {u"color"_s, qint64(colorValue)}};
}

DocumentReadResult<ColorConcept> ColorConcept::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    ColorConcept item;
    item.id = reader.text("id"_L1);
    item.label = reader.text("label"_L1);
    const QVariant color = reader.value("color"_L1);
    if (!DocumentReader::isAbsent(color)) {
        QString reason;
        if (const std::optional<quint32> bits = colorBits(color, &reason)) {
            item.colorValue = *bits;
        } else {
            reader.fail(u"color"_s, reason);
        }
    }
    return reader.finish(std::move(item));
}

const QList<ColorConcept>& defaultColorKey()
{
    static const QList<ColorConcept> key{
        {u"run"_s, u"Run game"_s, 0xFF2E7D32},     {u"quick"_s, u"Quick game"_s, 0xFF1565C0},
        {u"drop"_s, u"Drop back"_s, 0xFF6A1B9A},   {u"screen"_s, u"Screen"_s, 0xFFEF6C00},
        {u"shot"_s, u"Shot play"_s, 0xFFC62828},   {u"double"_s, u"Double move"_s, 0xFF00838F},
    };
    return key;
}

QVariantList colorKeyToList(const QList<ColorConcept>& concepts)
{
    QVariantList list;
    list.reserve(concepts.size());
    for (const ColorConcept& item : concepts) {
        list.append(item.toMap());
    }
    return list;
}

QList<ColorConcept> readColorKey(DocumentReader& reader)
{
    QList<ColorConcept> key = reader.maps<ColorConcept>("colorKey"_L1, &ColorConcept::fromMap);
    // An empty stored list is treated like a missing one, so a key saved with no concepts reads
    // back as the six defaults.
    return key.isEmpty() ? defaultColorKey() : key;
}
