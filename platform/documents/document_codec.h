#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace platform {

// The stored form of a document's fields: a compact, lossless binary encoding of the stored
// value kinds (see document_values.h). Integers stay integers, doubles keep every bit,
// timestamps keep their microseconds, and texts and map keys are kept code unit for code unit
// ("0/3/2", "a.b", a leading U+FEFF); a text that is not well-formed UTF-16 is refused. Decoding refuses what encode never writes, so that every
// document read is one that encodes back to itself: bytes that end early or run on, unknown tags,
// texts that are not UTF-8, and a map key given twice (which reads would take the last copy of and
// queries the first).
class DocumentCodec {
public:
    // The deepest nesting decode, extract and their validation accept, counted alike by all:
    // a field of the document is at depth 0, a value inside a map or list one deeper than it.
    static constexpr int kMaxNestingDepth = 64;

    // Encodes normalised fields. Values of unsupported kinds are written as null. A text or map
    // key that is not well-formed UTF-16 (a lone surrogate, which UTF-8 cannot hold) is refused:
    // the answer is then empty (no bytes, which decode refuses too) and the reason goes to `error`
    // when given.
    static QByteArray encode(const QVariantMap& fields, QString* error = nullptr);
    // The texts of map keys met lately, shared between documents decoded one after another
    // (fewer allocations for a query's results): a small table found by the key's length and a
    // few of its bytes, checked against all of them. Keys are found without hashing them, which
    // would cost more than the key itself on most documents.
    class KeyCache {
    public:
        // The text of the key with these UTF-8 bytes, or null when it is not kept.
        const QString* find(QByteArrayView utf8) const;
        void keep(QByteArrayView utf8, const QString& text);
        // The slot of a text: made of its length and its first, middle and last byte.
        static int slotOf(QByteArrayView utf8);

    private:
        static constexpr int kSlots = 256;
        struct Slot {
            QByteArray utf8;
            QString text;
            bool used = false;
        };

        std::array<Slot, kSlots> m_slots;
    };
    // Short ASCII texts of values met lately (identifiers, kinds, states: the same few texts in
    // document after document), shared between documents decoded one after another, so that a
    // query's results hold one copy of each instead of one per document. Found like keys, by the
    // length and a few bytes, and compared with the whole text; a text that is not kept costs no
    // allocation more than decoding it would.
    class TextCache {
    public:
        // Longer texts (names, notes) seldom repeat and are never kept.
        static constexpr qsizetype kMaxLength = 32;
        // The kept text equal to these bytes (which are then ASCII), or null.
        const QString* find(QByteArrayView utf8) const;
        // Keeps `text`, the text of `utf8`, when it is short and ASCII.
        void keep(QByteArrayView utf8, const QString& text);

    private:
        static constexpr int kSlots = 256;
        std::array<QString, kSlots> m_slots;
    };

    // Decodes what encode wrote; nothing for bytes that are damaged or of another format, with
    // the reason in `error` when given (e.g. "a text is not valid UTF-8"). Map keys are shared
    // with earlier documents decoded on the same thread.
    static std::optional<QVariantMap> decode(const QByteArray& bytes, QString* error = nullptr);
    // The same over memory the caller owns. `keyCache`, when given, shares the texts of map keys
    // between documents decoded one after another.
    static std::optional<QVariantMap> decode(const char* data, qsizetype size, KeyCache* keyCache,
                                             QString* error = nullptr);
    // The same, also sharing short texts of values through `textCache` (when given).
    static std::optional<QVariantMap> decode(const char* data, qsizetype size, KeyCache* keyCache,
                                             TextCache* textCache, QString* error = nullptr);
    // The fields as decode(encode(fields)) answers them, worked out without encoding: `fields`
    // themselves, except that a null text reads back as an empty one. Nothing when a value would
    // read back as another (a kind that is not stored, half a surrogate pair, an empty map key,
    // nesting deeper than decode accepts): then only reading the stored bytes tells.
    static std::optional<QVariantMap> readBack(const QVariantMap& fields);
    // The text of `size` UTF-8 bytes when they are all ASCII (the common case, converted the
    // quick way); false, leaving `out` as it is, when one is not.
    static bool asciiText(const char* utf8, qsizetype size, QString& out);
    // Reads only the values at the given field paths (each a list of UTF-8 map keys), skipping
    // everything else without building it. Nothing when the bytes are damaged (the whole
    // document is checked as decode checks it, with the reason in `error` when given);
    // otherwise one entry per path, empty where the field is missing.
    static std::optional<QList<std::optional<QVariant>>> extract(const QByteArray& bytes,
                                                                  const QList<QList<QByteArray>>& fieldPaths,
                                                                  QString* error = nullptr);
    // The same into `values` (one per path, which the caller provides), over memory the caller
    // owns; false when the bytes are damaged, and then `values` holds nothing of use.
    static bool extract(const char* data, qsizetype size, const QList<QList<QByteArray>>& fieldPaths,
                        std::optional<QVariant>* values, QString* error = nullptr);
};

} // namespace platform
