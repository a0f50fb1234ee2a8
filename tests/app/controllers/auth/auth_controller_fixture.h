#pragma once

#include <app/controllers/auth/auth_form_controller.h>
#include <app/controllers/screen_controller.h>
#include <app/providers/auth_provider.h>
#include <app/services/firebase_service.h>

#include <platform/auth/id_token_verifier.h>
#include <platform/backend_error.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/support/cloud_test_app.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QList>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// Vouches for every ID token that reads "subject;email;name", as Google or Apple would for their
// own. Unlike FakeIdTokenVerifier it checks no nonce: the scripted Apple window answers one fixed
// credential, whatever nonce the sign-in asked for.
class VouchingIdTokenVerifier final : public platform::IdTokenVerifier {
public:
    QCoro::Task<platform::VerifiedIdentity> verify(QString idToken, QString) override
    {
        const QStringList parts = idToken.split(u';');
        if (parts.value(0).isEmpty()) {
            throw platform::BackendError(QStringLiteral("invalid-credential"), QStringLiteral("refused"));
        }
        co_return platform::VerifiedIdentity{parts.value(0), parts.value(1), true, parts.value(2), {}};
    }
};

// An embedded backend whose Google and Apple sign-ins answer from a script and whose tokens are
// vouched for, the window's AuthProvider over it (nobody signed in), and what a controller under
// test asked of its screen. Its members are public: tables of cases drive them from lambdas, one
// harness per case.
class AuthHarness {
public:
    static constexpr char16_t kEmail[] = u"coach@example.com";
    static constexpr char16_t kPassword[] = u"secret1";

    AuthHarness()
        : cloud([](platform::CloudApp::Options& options) {
              options.googleVerifier = std::make_shared<VouchingIdTokenVerifier>();
              options.appleVerifier = std::make_shared<VouchingIdTokenVerifier>();
          }),
          provider(std::make_unique<FirebaseService>(cloud.app(), cloud_test::scriptedOptions(script)))
    {
        EXPECT_TRUE(testing_support::waitUntil([this] { return provider.status() != AuthStatus::uninitialized; }));
    }

    // Records the controller's navigation requests, messages and busy turns.
    void follow(AuthFormController* controller)
    {
        QObject::connect(controller, &AuthFormController::navigationRequested, &listener,
                         [this](AuthDestination destination) { destinations.append(destination); });
        QObject::connect(controller, &ScreenController::messageRequested, &listener,
                         [this](const ScreenMessage& message) { messages.append(message.text); });
        QObject::connect(controller, &AuthFormController::busyChanging, &listener,
                         [this](bool busy) { (busy ? busyStarts : busyEnds) += 1; });
    }

    // An account that exists, with nobody signed in.
    void accountExists()
    {
        cloud.signUp(QString::fromUtf16(kEmail), QString::fromUtf16(kPassword));
        cloud.signOut();
        EXPECT_TRUE(testing_support::waitUntil([this] { return provider.status() == AuthStatus::unauthenticated; }));
    }

    // Google and Apple answer accounts whose tokens are vouched for.
    void scriptProviderAccounts()
    {
        script->googleAccount = platform::GoogleAccount{QString::fromUtf16(kEmail), QStringLiteral("Coach"), {},
                                                        QStringLiteral("google-1;coach@example.com;Coach"),
                                                        QStringLiteral("access")};
        script->appleCredential = platform::AppleIdCredential{QStringLiteral("apple-1;coach@example.com;Coach"),
                                                              QStringLiteral("code"), QString::fromUtf16(kEmail),
                                                              QStringLiteral("Coach"), QString()};
    }

    // Triggers the command, which must be there and enabled.
    static void trigger(AuthFormController& controller, const QString& name)
    {
        QAction* command = controller.command(name);
        ASSERT_NE(command, nullptr) << name.toStdString();
        ASSERT_TRUE(command->isEnabled()) << name.toStdString();
        command->trigger();
    }

    struct Link {
        QString command;
        QString text;
        AuthDestination destination;
    };
    // Each link's command has its text and asks for its screen, one request a trigger.
    void expectLinks(AuthFormController& controller, std::initializer_list<Link> links)
    {
        for (const Link& link : links) {
            SCOPED_TRACE(link.command.toStdString());
            destinations.clear();
            trigger(controller, link.command);
            EXPECT_EQ(destinations, QList<AuthDestination>{link.destination});
            EXPECT_EQ(controller.command(link.command)->text(), link.text);
        }
    }

    // Triggers a command that runs one operation of the provider and waits until the provider is
    // idle again; what the flow does right after the operation is done by then.
    void runOperation(AuthFormController& controller, const QString& name)
    {
        const int endsBefore = busyEnds;
        trigger(controller, name);
        EXPECT_TRUE(testing_support::waitUntil([&] { return busyEnds > endsBefore; }, 10000)) << name.toStdString();
    }

    CloudTestApp cloud;
    std::shared_ptr<cloud_test::SignInScript> script = std::make_shared<cloud_test::SignInScript>();
    AuthProvider provider;

    QObject listener;
    QList<AuthDestination> destinations;
    QStringList messages;
    int busyStarts = 0;
    int busyEnds = 0;
};
