#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/json_codec.h>
#include <app/providers/play_provider.h>

#include <platform/uuid_source.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The flag and the tackle playbook on an in-memory store with a coach signed in, for testing the
// playbook screens' controllers without widgets. Items are saved as the designer saves them; the
// store can be made to fail every write (preferences.setFailAllWrites).
class ModePlaybookFixture : public ::testing::Test {
public:
    ModePlaybookFixture() : provider(std::make_unique<PlayProvider>(preferences, clock, uuids))
    {
        EXPECT_TRUE(testing_support::runTask(provider->setSignedInUser(QStringLiteral("coach"))));
    }

    ModePlaybook& library(AppMode mode = AppMode::flag) const { return provider->library(mode); }

    // Saves a new item of the mode as the designer would; answers its identifier.
    QString saveItem(AppMode mode, PlayType type, const QString& name, const QList<PlayTag>& tags = {})
    {
        ModePlaybook& book = library(mode);
        switch (type) {
        case PlayType::play:
            book.createNewPlay();
            break;
        case PlayType::formation:
            book.createNewFormation();
            break;
        case PlayType::defense:
            book.createNewDefense();
            break;
        }
        provider->setPlayName(name);
        provider->setPlayTags(tags);
        const QString id = provider->currentPlay()->id;
        EXPECT_TRUE(testing_support::runTask(provider->saveCurrentPlay()));
        return id;
    }

    // Makes a folder of the mode holding the plays; answers its identifier.
    QString makeFolder(AppMode mode, const QString& name, const QStringList& playIds = {})
    {
        ModePlaybook& book = library(mode);
        EXPECT_TRUE(testing_support::runTask(book.createGroup(name)));
        const QString id = book.groups().last().id;
        for (const QString& playId : playIds) {
            EXPECT_TRUE(testing_support::runTask(book.addToGroup(playId, id)));
        }
        return id;
    }

    // The mode's library as text, so that a difference reads in a failure message.
    std::string librarySnapshot(AppMode mode) const
    {
        const ModePlaybook& book = library(mode);
        const QByteArray text = encodeJsonList(book.items()) + "\n" + encodeJsonList(book.groups()) + "\n" +
                                encodeJsonList(book.trash()) + "\n" + book.defaultFormationId().value_or(QString()).toUtf8();
        return text.toStdString();
    }

    // Records what a controller asks its screen to show.
    static std::unique_ptr<QSignalSpy> spyMessages(ScreenController* controller)
    {
        return std::make_unique<QSignalSpy>(controller, &ScreenController::messageRequested);
    }
    static QString lastMessage(const QSignalSpy& messages)
    {
        return messages.isEmpty() ? QString() : messages.last().at(0).value<ScreenMessage>().text;
    }

    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
};
