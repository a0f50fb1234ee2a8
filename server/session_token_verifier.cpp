#include "session_token_verifier.h"

#include <platform/auth/account_storage.h>
#include <platform/backend_error.h>
#include <platform/postgres/session_service.h>
#include <platform/sqlite/sqlite_worker.h>

using namespace Qt::StringLiterals;

namespace server {

using platform::BackendError;
using platform::Caller;
using Status = platform::SessionService::Verified::Status;

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw BackendError(u"unauthenticated"_s, message, QVariantMap{{u"field"_s, u"Authorization"_s}});
}

} // namespace

SessionTokenVerifier::SessionTokenVerifier(std::shared_ptr<platform::SessionService> sessions,
                                           std::unique_ptr<platform::SqliteWorker<platform::AccountStorage>> accounts)
    : m_sessions(std::move(sessions)), m_accounts(std::move(accounts))
{
}

SessionTokenVerifier::~SessionTokenVerifier() = default;

QCoro::Task<Caller> SessionTokenVerifier::verify(QString token)
{
    const platform::SessionService::Verified verified = m_sessions->verify(token);
    switch (verified.status) {
    case Status::Valid:
        break;
    case Status::Invalid:
        refuse(u"The access token is not one of this server's"_s);
    case Status::Expired:
        refuse(u"The access token has expired"_s);
    case Status::Ended:
        refuse(u"The access token's session has ended"_s);
    }
    // The worker outlives this call even when the verifier goes meanwhile.
    const std::shared_ptr<platform::SqliteWorker<platform::AccountStorage>> accounts = m_accounts;
    std::optional<platform::StoredAuthUser> account;
    try {
        account = co_await accounts->run(
            [uid = verified.uid](platform::AccountStorage& storage) { return storage.loadUser(uid); });
    } catch (const BackendError&) {
        throw BackendError(u"unavailable"_s, u"The accounts cannot be read now"_s);
    }
    if (!account || account->user.disabled) {
        refuse(u"The access token's account is gone or disabled"_s);
    }
    Caller caller;
    caller.uid = account->user.uid;
    caller.email = account->user.email;
    caller.displayName = account->user.displayName;
    caller.isAnonymous = account->user.isAnonymous;
    co_return caller;
}

} // namespace server
