#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <variant>

// The identifier of an element of a play (a player, a route, a text label, a defense shape), and a
// route's reference to its player: text, as every reader and writer of the playbook sees it.
//
// A book of thousands of plays holds tens of identifiers per play, so their memory counts. The
// identifiers the application makes are UUID text in canonical form (36 characters: lower-case
// hexadecimal digits in groups of 8-4-4-4-12, separated by "-"); such a text is held as its 16
// bytes inside the object (32 bytes in all, against 24 for a QString and about 96 for its heap
// block). Any other text (older data, other writers' identifiers, upper-case digits) is held as it
// came. Either way toString() gives back exactly the text given, code unit for code unit, so
// reading, writing and comparing identifiers behave as they do on text.
class ElementId {
public:
    // The empty text.
    ElementId() = default;
    // An identifier is text: taking it from text and handing it out as text are implicit.
    ElementId(const QString& text); // NOLINT(google-explicit-constructor)
    ElementId(QStringView text); // NOLINT(google-explicit-constructor)

    QString toString() const;
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor)

    bool isEmpty() const;
    // Whether the text is held as its 16 bytes (canonical UUID text).
    bool isCompact() const { return std::holds_alternative<Compact>(m_value); }
    // Whether both hold one text's storage (a copy does, as a QString copy does); an identifier
    // held as bytes has no storage to share and answers false.
    bool isSharedWith(const ElementId& other) const;

    friend bool operator==(const ElementId& a, const ElementId& b);
    friend bool operator==(const ElementId& a, const QString& b) { return a == ElementId(QStringView(b)); }
    friend bool operator==(const ElementId& a, QStringView b) { return a == ElementId(b); }
    friend size_t qHash(const ElementId& id, size_t seed = 0) { return id.hash(seed); }

private:
    size_t hash(size_t seed) const;

    using Compact = std::array<unsigned char, 16>;
    std::variant<QString, Compact> m_value;
};
