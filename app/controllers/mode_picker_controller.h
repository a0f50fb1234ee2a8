#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/app_mode.h>

#include <QPointer>

#include <functional>

class AppModeProvider;

// The mode picker without its widgets: choosing a mode stores it in AppModeProvider (the current
// mode changes nothing there) and asks for that mode's playbook in place of the picker.
//
// Commands: "chooseFlag", "chooseTackle".
class ModePickerController : public ScreenController {
    Q_OBJECT
public:
    explicit ModePickerController(QPointer<AppModeProvider> modes, QObject* parent = nullptr);

    // A screen built before it joins a window has no provider yet: `locate` finds the window's
    // when a mode is chosen, while it has none.
    void locateModesWith(std::function<AppModeProvider*()> locate) { m_locateModes = std::move(locate); }

    void choose(AppMode mode);

signals:
    void playbookRequested(AppMode mode);

private:
    QPointer<AppModeProvider> m_modes;
    std::function<AppModeProvider*()> m_locateModes;
};
