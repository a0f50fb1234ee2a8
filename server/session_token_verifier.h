#pragma once

#include <platform/auth/access_token_verifier.h>

#include <memory>

namespace platform {
class AccountStorage;
class SessionService;
template <typename Connection>
class SqliteWorker;
} // namespace platform

namespace server {

// The team server's access tokens: those its SessionService issued. A valid token stands for its
// account, with what the account storage knows of it (e-mail, display name, guest or not); an
// altered, foreign, expired or ended one fails "unauthenticated", and so does a token whose account
// is gone or disabled. The account is read on a worker of the verifier's own ("token-accounts"),
// so the handlers' thread never waits on the database; when the storage cannot be read, the
// check fails "unavailable". Tokens are never logged.
class SessionTokenVerifier final : public platform::AccessTokenVerifier {
public:
    SessionTokenVerifier(std::shared_ptr<platform::SessionService> sessions,
                         std::unique_ptr<platform::SqliteWorker<platform::AccountStorage>> accounts);
    ~SessionTokenVerifier() override;

    QCoro::Task<platform::Caller> verify(QString token) override;

private:
    std::shared_ptr<platform::SessionService> m_sessions;
    std::shared_ptr<platform::SqliteWorker<platform::AccountStorage>> m_accounts;
};

} // namespace server
