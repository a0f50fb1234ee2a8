#include "savable_text.h"

using namespace Qt::StringLiterals;

bool SavableText::isSavable(QStringView text)
{
    return firstLoneSurrogate(text) < 0;
}

qsizetype SavableText::firstLoneSurrogate(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString SavableText::refusal()
{
    return u"This text contains a character that can't be saved."_s;
}
