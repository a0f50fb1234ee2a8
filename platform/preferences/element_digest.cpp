#include "element_digest.h"

#include <cstring>

#include <sodium.h>

namespace platform {

static_assert(ElementDigest::kHashBytes >= crypto_generichash_BYTES_MIN && ElementDigest::kHashBytes <= crypto_generichash_BYTES_MAX);

ElementDigest ElementDigest::of(QByteArrayView text)
{
    if (std::optional<ElementDigest> named = ofReference(text)) {
        return *named;
    }
    // Picks the fastest implementation of the machine; safe to call from any thread, any number of
    // times. Without it the portable implementation runs, with the same digests.
    static const bool ready = sodium_init() >= 0;
    Q_UNUSED(ready);
    ElementDigest digest;
    digest.m_sizeBytes = text.size();
    crypto_generichash(digest.m_hash.data(), digest.m_hash.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<unsigned long long>(text.size()), nullptr, 0);
    return digest;
}

std::optional<ElementDigest> ElementDigest::ofReference(QByteArrayView text)
{
    if (!isReference(text)) {
        return std::nullopt;
    }
    ElementDigest digest;
    std::memcpy(&digest.m_sizeBytes, text.data() + 1, sizeof(digest.m_sizeBytes));
    std::memcpy(digest.m_hash.data(), text.data() + 1 + sizeof(digest.m_sizeBytes), kHashBytes);
    return digest;
}

QByteArray ElementDigest::reference() const
{
    QByteArray text(kReferenceBytes, '\0');
    std::memcpy(text.data() + 1, &m_sizeBytes, sizeof(m_sizeBytes));
    std::memcpy(text.data() + 1 + sizeof(m_sizeBytes), m_hash.data(), kHashBytes);
    return text;
}

} // namespace platform
