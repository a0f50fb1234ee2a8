#pragma once

#include <QString>
#include <QStringView>

// Which texts can be kept (platform::WellFormedText, the system's one rule). A QString may hold a
// lone surrogate (half of a UTF-16 pair, e.g. from a paste), which no store can keep. The text
// fields where a coach types refuse it at once (with refusal() as their message), every writer
// refuses it before anything is stored, and the readers of stored playbook JSON refuse it too.
class SavableText {
public:
    // True when every surrogate of the text is one half of a high-low pair.
    static bool isSavable(QStringView text);
    // The index of the first lone surrogate; -1 when there is none.
    static qsizetype firstLoneSurrogate(QStringView text);
    // What a text field says about a text that is not savable.
    static QString refusal();
};
