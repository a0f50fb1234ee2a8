#pragma once

#include "document_write.h"

#include <QList>

namespace platform {

// The first step of a commit, before any lock is taken: checks every write of a batch and
// brings its values into the stored form (numbers, texts, nested maps and lists as the document
// values define them; server-time and array instructions kept for the commit to resolve).
// Throws BackendError "invalid-argument" and changes nothing when a write cannot be applied:
// too many writes, a path that names no document, a field removal where none may stand, field
// paths of one update that overlap, or values nested too deep.
class WriteNormalizer {
public:
    static QList<DocumentWrite> normalize(const QList<DocumentWrite>& writes, int maxWrites);

private:
    static void normalizeUpdate(DocumentWrite& write);
};

} // namespace platform
