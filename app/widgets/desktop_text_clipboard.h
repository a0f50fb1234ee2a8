#pragma once

#include <app/services/text_clipboard.h>

// The desktop's clipboard (QGuiApplication::clipboard()).
class DesktopTextClipboard : public TextClipboard {
public:
    void setText(const QString& text) override;
};
