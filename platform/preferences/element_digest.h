#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstring>
#include <optional>

namespace platform {

// What identifies the text of a stored list element without keeping the text: its length in bytes
// and its BLAKE2b digest of 16 bytes (libsodium's crypto_generichash).
//
// Two texts with equal digests are taken to be the same text, so that an unchanged element is not
// written again. That is safe because BLAKE2b is a cryptographic hash: finding two texts of the
// same length with the same 128-bit digest takes about 2^64 hash computations even on purpose,
// and texts that differ by chance collide with a probability near n^2 / 2^129 for n elements, far
// below the odds of a disk error. A collision could only make a changed element's write be
// skipped, which is why a shorter or non-cryptographic hash is not used.
//
// An element can be handed to the store by its reference (reference()): a text of 25 bytes that
// begins with a NUL byte, which no JSON text does, followed by the length and the digest. It
// stands for the element the store holds with that digest (see PreferenceChange::listElements).
class ElementDigest {
public:
    static constexpr qsizetype kHashBytes = 16;
    static constexpr qsizetype kReferenceBytes = 1 + 8 + kHashBytes;

    ElementDigest() = default;
    // The digest of `text`, or, when `text` is a reference, the digest it names.
    static ElementDigest of(QByteArrayView text);
    // The digest a reference names; nothing when `text` is not a reference.
    static std::optional<ElementDigest> ofReference(QByteArrayView text);
    static bool isReference(QByteArrayView text) { return text.size() == kReferenceBytes && text.front() == '\0'; }

    // The reference to this digest's element.
    QByteArray reference() const;
    qint64 sizeBytes() const { return m_sizeBytes; }

    friend bool operator==(const ElementDigest&, const ElementDigest&) = default;
    // The digest's first bytes are as evenly spread as any.
    friend size_t qHash(const ElementDigest& digest, size_t seed = 0)
    {
        size_t head = 0;
        std::memcpy(&head, digest.m_hash.data(), sizeof(head));
        return head ^ seed ^ static_cast<size_t>(digest.m_sizeBytes);
    }

private:
    // -1 for a default digest, which equals no text's.
    qint64 m_sizeBytes = -1;
    std::array<unsigned char, kHashBytes> m_hash{};
};

} // namespace platform
