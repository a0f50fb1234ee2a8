/*
 * Turns the two mode commands into a stored mode followed by a request for that mode's playbook.
 */
#include "mode_picker_controller.h"

#include <app/providers/app_mode_provider.h>

#include <QAction>

using namespace Qt::StringLiterals;

ModePickerController::ModePickerController(QPointer<AppModeProvider> modes, QObject* parent)
    : ScreenController(parent), m_modes(std::move(modes))
{
    QAction* flag = addCommand(u"chooseFlag"_s, u"Flag / 7on7"_s, u"flag"_s);
    connect(flag, &QAction::triggered, this, [this] { choose(AppMode::flag); });
    QAction* tackle = addCommand(u"chooseTackle"_s, u"Tackle"_s, u"shield"_s);
    connect(tackle, &QAction::triggered, this, [this] { choose(AppMode::tackle); });
}

void ModePickerController::choose(AppMode mode)
{
    // A QPointer also turns null when its provider is destroyed, so a later choice looks one up
    // again. Without any provider the playbook is still requested.
    if (!m_modes && m_locateModes) {
        m_modes = m_locateModes();
    }
    if (m_modes) {
        m_modes->setMode(mode);
    }
    emit playbookRequested(mode);
}
