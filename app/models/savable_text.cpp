/*
 * Answers whether a text can be stored by passing the question to platform::WellFormedText, and
 * supplies the message for a refusal.
 */
#include "savable_text.h"

#include <platform/well_formed_text.h>

using namespace Qt::StringLiterals;

bool SavableText::isSavable(QStringView text)
{
    return platform::WellFormedText::isWellFormed(text);
}

qsizetype SavableText::firstLoneSurrogate(QStringView text)
{
    return platform::WellFormedText::firstLoneSurrogate(text);
}

QString SavableText::refusal()
{
    return u"This text contains a character that can't be saved."_s;
}
