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

// The account a token of `sessions` was issued to; refuses one that is not valid now.
QString uidOfValid(const platform::SessionService& sessions, const QString& token)
{
    const platform::SessionService::Verified verified = sessions.verify(token);
    if (verified.status == Status::Invalid) {
        refuse(u"The access token is not one of this server's"_s);
    }
    if (verified.status == Status::Expired) {
        refuse(u"The access token has expired"_s);
    }
    if (verified.status == Status::Ended) {
        refuse(u"The access token's session has ended"_s);
    }
    return verified.uid;
}

struct AccountRead {
    bool readable = false;
    std::optional<platform::StoredAuthUser> account;
};

// The caller an account read stands for; refuses an account that is gone or disabled.
Caller callerFrom(const AccountRead& read)
{
    if (!read.readable) {
        throw BackendError(u"unavailable"_s, u"The accounts cannot be read now"_s);
    }
    if (!read.account || read.account->user.disabled) {
        refuse(u"The access token's account is gone or disabled"_s);
    }
    const platform::AuthUser& user = read.account->user;
    Caller caller;
    caller.uid = user.uid;
    caller.email = user.email;
    caller.displayName = user.displayName;
    caller.isAnonymous = user.isAnonymous;
    return caller;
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
    const QString uid = uidOfValid(*m_sessions, token);
    // The worker outlives this call even when the verifier goes meanwhile.
    const std::shared_ptr<platform::SqliteWorker<platform::AccountStorage>> accounts = m_accounts;
    // The storage's own failure (the database) is caught on the worker: the check cannot be made.
    auto job = [uid](platform::AccountStorage& storage) {
        AccountRead out;
        try {
            out.account = storage.loadUser(uid);
            out.readable = true;
        } catch (const BackendError&) {
            out.readable = false;
        }
        return out;
    };
    AccountRead read = co_await accounts->run(std::move(job));
    co_return callerFrom(read);
}

} // namespace server
