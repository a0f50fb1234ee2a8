/*
 * Replaces unsuitable characters one for one, then limits the length, then checks for a blank
 * result: "a/b" becomes "a_b".
 */
#include "safe_file_name.h"

namespace safe_file_name {

QString safeFileStem(const QString& name, const QString& fallback)
{
    QString stem;
    stem.reserve(qMin(name.size(), kSafeFileNameMaxLength));
    for (const QChar ch : name) {
        const bool unsafe = ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control;
        stem.append(unsafe ? QChar(u'_') : ch);
    }
    if (stem.size() > kSafeFileNameMaxLength) {
        qsizetype cut = kSafeFileNameMaxLength;
        // A high surrogate in the last place would lose its partner, so the cut moves back to 119.
        if (stem.at(cut - 1).isHighSurrogate())
            --cut;
        stem.truncate(cut);
    }
    // Trimming serves the test alone; outer spaces stay in the returned stem.
    if (stem.trimmed().isEmpty())
        return fallback;
    return stem;
}

QString safePdfFileName(const QString& name, const QString& fallback)
{
    return safeFileStem(name, fallback) + QStringLiteral(".pdf");
}

} // namespace safe_file_name
