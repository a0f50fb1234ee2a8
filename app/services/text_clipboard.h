#pragma once

#include <QString>

// Where the application puts text for the user to paste elsewhere (join codes, link addresses).
// The desktop's clipboard in the application; tests keep the text.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual void setText(const QString& text) = 0;
};
