#pragma once

#include <QString>
#include <QStringView>

namespace platform {

// The one rule for texts that are kept or sent anywhere: a text must be well-formed UTF-16, every
// surrogate one half of a high-low pair. A QString may hold a lone surrogate (half of a pair, from
// a paste or a damaged source), which UTF-8 (the form of every store, file and channel here) has no
// way to write: written anyway it would come back as another text ("?"). So every writer refuses
// such a text with a clear error before anything is stored, and no text ever changes silently.
class WellFormedText {
public:
    static bool isWellFormed(QStringView text) { return text.isValidUtf16(); }
    // The index of the first lone surrogate; -1 when the text is well-formed.
    static qsizetype firstLoneSurrogate(QStringView text);
    // What is wrong with a text that is not well-formed, for an error message:
    // "holds a lone surrogate (U+D83C at 4)"; empty for a well-formed text.
    static QString fault(QStringView text);
};

} // namespace platform
