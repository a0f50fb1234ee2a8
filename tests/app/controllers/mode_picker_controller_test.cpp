// The mode picker without widgets: each card's command stores its mode and asks for its playbook.

#include <app/controllers/mode_picker_controller.h>
#include <app/providers/app_mode_provider.h>

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ModePickerController, EachCardStoresItsModeAndAsksForItsPlaybook)
{
    const struct {
        QString command;
        AppMode mode;
        int modeChanges; // the provider starts on flag; the current mode changes nothing
    } cases[] = {
        {u"chooseFlag"_s, AppMode::flag, 0},
        {u"chooseTackle"_s, AppMode::tackle, 1},
    };
    // Each pass builds its own provider and controller, so the mode starts on flag again. Choosing
    // tackle then counts as exactly one change, whatever the pass before it did.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        AppModeProvider modes;
        ModePickerController controller(&modes);
        QSignalSpy changed(&modes, &AppModeProvider::changed);
        QList<AppMode> requested;
        QObject::connect(&controller, &ModePickerController::playbookRequested,
                         [&](AppMode mode) { requested.append(mode); });
        QAction* command = controller.command(c.command);
        // A wrong command name stops the test here instead of crashing on the trigger below.
        ASSERT_NE(command, nullptr);
        command->trigger();
        EXPECT_EQ(modes.mode(), c.mode);
        EXPECT_EQ(changed.count(), c.modeChanges);
        // The request goes out even when the mode stays the same: chooseFlag on a flag provider
        // gives 0 changes but still one request.
        EXPECT_EQ(requested, QList<AppMode>{c.mode});
    }
}

TEST(ModePickerController, WithoutAModeProviderThePlaybookStillOpens)
{
    // Without a provider there is no mode to read back, so the request signal is the one thing
    // left to check.
    ModePickerController controller(nullptr);
    QList<AppMode> requested;
    QObject::connect(&controller, &ModePickerController::playbookRequested, [&](AppMode mode) { requested.append(mode); });
    controller.command(u"chooseTackle"_s)->trigger();
    EXPECT_EQ(requested, QList<AppMode>{AppMode::tackle});
}
