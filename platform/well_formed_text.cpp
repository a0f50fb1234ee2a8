/*
 * Looks for surrogates that lack their other half and words the fault, calling firstLoneSurrogate
 * only once isWellFormed has said no.
 */
#include "well_formed_text.h"

using namespace Qt::StringLiterals;

namespace platform {

qsizetype WellFormedText::firstLoneSurrogate(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            continue;
        }
        // The bound is tested first, so a high surrogate that ends the text counts as lone.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString WellFormedText::fault(QStringView text)
{
    if (isWellFormed(text)) {
        return {};
    }
    const qsizetype at = firstLoneSurrogate(text);
    const QString unit = QString::number(text[at].unicode(), 16).toUpper();
    return u"holds a lone surrogate (U+%1 at %2)"_s.arg(unit).arg(at);
}

} // namespace platform
