#pragma once

#include "document_write.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

// How writes change a document's fields, with field-value instructions resolved against the
// commit: pure functions over normalised values (see document_values.h). Failures throw
// BackendError "invalid-argument".
namespace platform::document_mutations {

// The document a set makes: `data` with its instructions resolved (a server timestamp becomes
// `commitTime`, an array union its distinct elements, an array removal an empty array).
QVariantMap applySet(const QVariantMap& data, const QVariant& commitTime);
// Deep merge: nested non-empty maps merge key by key; every other value (an empty map too)
// replaces the field; deleteField removes it; other instructions apply to the stored value.
void applyMerge(QVariantMap& target, const QVariantMap& data, const QVariant& commitTime);
// Sets each field path (creating maps on the way) or removes it for deleteField.
void applyUpdate(QVariantMap& target, const QList<FieldUpdate>& fields, const QVariant& commitTime);
// True when the value is, or holds in a nested map, a deleteField instruction.
bool containsDelete(const QVariant& value);

} // namespace platform::document_mutations
