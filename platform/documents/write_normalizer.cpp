/*
 * Checks a batch and rewrites its values before it is committed. normalize counts the writes, then
 * takes them in order: the path is checked first, then the data according to the kind of write.
 * Updates go through normalizeUpdate, which handles their field paths one by one. The first
 * problem ends the run with an exception, so a list that is returned has passed every check.
 */
#include "write_normalizer.h"

#include "document_mutations.h"
#include "document_path.h"
#include "document_values.h"
#include "field_value.h"

#include <platform/backend_error.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

[[noreturn]] void failInvalidWrite(const QString& message) { failBackend(u"invalid-argument"_s, message); }

} // namespace

QList<DocumentWrite> WriteNormalizer::normalize(const QList<DocumentWrite>& input, int maxWrites)
{
    // Verify entries only check a version and do not use up the limit: 500 sets plus 3 verifies
    // pass a maximum of 500.
    const qsizetype writeCount = std::count_if(input.cbegin(), input.cend(),
                                               [](const DocumentWrite& w) { return w.kind != DocumentWrite::Kind::Verify; });
    if (writeCount > maxWrites) {
        failInvalidWrite(u"A batch may hold at most %1 writes; %2 given"_s.arg(maxWrites).arg(writeCount));
    }
    // Work goes on in a copy, so a throw halfway leaves the caller's list as it was.
    QList<DocumentWrite> writes = input;
    for (DocumentWrite& write : writes) {
        const DocumentPath path = DocumentPath::parse(write.path);
        if (!path.isDocument()) {
            failInvalidWrite(path.isValid() ? u"\"%1\" is not a document path"_s.arg(write.path) : path.error());
        }
        switch (write.kind) {
        case DocumentWrite::Kind::Set:
            write.data = dv::normalizeMap(write.data, true, {});
            // Only a plain Set refuses a field removal; a Merge may carry one.
            if (document_mutations::containsDelete(QVariant(write.data))) {
                failInvalidWrite(u"deleteField can only be used with update and set with merge"_s);
            }
            break;
        case DocumentWrite::Kind::Merge:
            write.data = dv::normalizeMap(write.data, true, {});
            break;
        case DocumentWrite::Kind::Update:
            normalizeUpdate(write);
            break;
        case DocumentWrite::Kind::Delete:
        case DocumentWrite::Kind::Verify:
            break;
        }
    }
    return writes;
}

void WriteNormalizer::normalizeUpdate(DocumentWrite& write)
{
    for (qsizetype i = 0; i < write.fields.size(); ++i) {
        FieldUpdate& field = write.fields[i];
        if (!field.first.isValid() || field.first.isDocumentId()) {
            failInvalidWrite(u"Invalid field path in update: "_s
                 + (field.first.isDocumentId() ? u"the document identifier"_s : field.first.error()));
        }
        const QString name = field.first.toString();
        // The kind is read now because the value that the sentinel was taken from is replaced
        // below.
        const FieldValue* sentinel = FieldValue::from(field.second);
        const bool topLevelDelete = sentinel && sentinel->kind() == FieldValue::Kind::Delete;
        // The value sits as deep as its path is long, so the nesting limit counts the path.
        field.second = dv::normalize(field.second, true, name, static_cast<int>(field.first.segments().size()));
        if (!topLevelDelete && document_mutations::containsDelete(field.second)) {
            failInvalidWrite(u"deleteField can only stand as the value of an updated field (%1)"_s.arg(name));
        }
        // Comparing with the earlier fields alone still covers each pair once. Updating both a and
        // a.b is refused, since one value would lie inside the other.
        for (qsizetype j = 0; j < i; ++j) {
            const FieldPath& other = write.fields.at(j).first;
            if (other.isPrefixOf(field.first) || field.first.isPrefixOf(other)) {
                failInvalidWrite(u"Field %1 and field %2 of one update overlap"_s.arg(other.toString(), name));
            }
        }
    }
}

} // namespace platform
