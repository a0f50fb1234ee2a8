#pragma once

#include <QString>
#include <QStringView>

// Which texts can be kept. A QString may hold a lone surrogate (half of a UTF-16 pair, e.g. from a
// paste); UTF-8, the form every store and channel keeps texts in, has none, so saving would turn it
// into "?". The edges that take a text to keep refuse such a text instead: the text fields where a
// coach types (with refusal() as their message) and the readers of stored playbook JSON.
class SavableText {
public:
    // True when every surrogate of the text is one half of a high-low pair.
    static bool isSavable(QStringView text);
    // The index of the first lone surrogate; -1 when there is none.
    static qsizetype firstLoneSurrogate(QStringView text);
    // What a text field says about a text that is not savable.
    static QString refusal();
};
