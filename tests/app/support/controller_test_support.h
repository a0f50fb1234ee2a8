#pragma once

#include <app/controllers/screen_controller.h>

#include <tests/support/test_support.h>

#include <QAction>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Driving a screen's controller in a test as its screen would.
namespace controller_test {

// Triggers the controller's command of that object name, as a click on a control bound to it
// does, then runs the event loop until idle. The test fails when there is no such command or it is
// disabled (a bound control could not be clicked).
inline void triggerCommand(const ScreenController& controller, const QString& name)
{
    QAction* command = controller.command(name);
    ASSERT_NE(command, nullptr) << name.toStdString();
    ASSERT_TRUE(command->isEnabled()) << name.toStdString();
    command->trigger();
    testing_support::runUntilIdle();
}

// The texts a spy on ScreenController::messageRequested recorded, in order.
inline QStringList messageTexts(const QSignalSpy& messages)
{
    QStringList texts;
    for (const QList<QVariant>& message : messages) {
        texts.append(message.at(0).value<ScreenMessage>().text);
    }
    return texts;
}

} // namespace controller_test
