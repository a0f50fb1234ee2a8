#include "postgres_auth_schema.h"

#include "postgres_connection.h"

#include <platform/random_source.h>

#include <QList>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The advisory lock under which instances make the authentication tables ("GWauth").
constexpr qint64 kAuthSchemaLock = 0x4757617574680001;
constexpr int kSigningKeyBytes = 32;

const char* const kAuthSchemaSql = R"(
CREATE TABLE gridwright_auth_schema (id integer PRIMARY KEY CHECK (id = 1), version integer NOT NULL);
CREATE TABLE auth_users (
  uid text COLLATE "C" PRIMARY KEY,
  email text NOT NULL DEFAULT '',
  email_key text COLLATE "C" UNIQUE,
  display_name text NOT NULL DEFAULT '',
  photo_url text NOT NULL DEFAULT '',
  is_anonymous boolean NOT NULL DEFAULT false,
  password_hash text,
  disabled boolean NOT NULL DEFAULT false,
  created_ms bigint NOT NULL,
  last_sign_in_ms bigint NOT NULL DEFAULT 0
);
CREATE TABLE auth_user_providers (
  uid text COLLATE "C" NOT NULL REFERENCES auth_users (uid) ON DELETE CASCADE,
  position integer NOT NULL,
  provider_id text COLLATE "C" NOT NULL,
  provider_uid text COLLATE "C" NOT NULL,
  PRIMARY KEY (uid, provider_id),
  UNIQUE (provider_id, provider_uid)
);
CREATE TABLE auth_device_session (
  id integer PRIMARY KEY CHECK (id = 1),
  uid text NOT NULL,
  auth_time_ms bigint NOT NULL
);
CREATE TABLE auth_reset_codes (
  code_hash text COLLATE "C" PRIMARY KEY,
  uid text COLLATE "C" NOT NULL REFERENCES auth_users (uid) ON DELETE CASCADE,
  expires_ms bigint NOT NULL
);
CREATE TABLE auth_sign_in_failures (
  email_key text COLLATE "C" NOT NULL,
  at_ms bigint NOT NULL
);
CREATE INDEX auth_sign_in_failures_by_email ON auth_sign_in_failures (email_key);
CREATE TABLE auth_signing_key (id integer PRIMARY KEY CHECK (id = 1), key bytea NOT NULL);
CREATE TABLE auth_sessions (
  id text COLLATE "C" PRIMARY KEY,
  uid text COLLATE "C" NOT NULL,
  created_ms bigint NOT NULL,
  access_expires_ms bigint NOT NULL,
  ended_ms bigint,
  ended_reason text
);
CREATE INDEX auth_sessions_by_uid ON auth_sessions (uid) WHERE ended_ms IS NULL;
CREATE INDEX auth_sessions_ended ON auth_sessions (access_expires_ms) WHERE ended_ms IS NOT NULL;
CREATE TABLE auth_refresh_tokens (
  token_hash text COLLATE "C" PRIMARY KEY,
  session_id text COLLATE "C" NOT NULL REFERENCES auth_sessions (id) ON DELETE CASCADE,
  issued_ms bigint NOT NULL,
  used_ms bigint
);
CREATE INDEX auth_refresh_tokens_by_session ON auth_refresh_tokens (session_id);
)";

} // namespace

bool PostgresAuthSchema::prepare(PostgresConnection& connection, QString* error)
{
    const auto failed = [&](const PostgresResult& result) {
        if (error != nullptr) {
            *error = u"Cannot prepare the account tables: "_s + result.errorMessage();
        }
        connection.exec("ROLLBACK");
        return false;
    };
    if (PostgresResult begin = connection.exec("BEGIN"); !begin.ok()) {
        return failed(begin);
    }
    if (PostgresResult lock = connection.exec("SELECT pg_advisory_xact_lock($1)", {QByteArray::number(kAuthSchemaLock)});
        !lock.ok()) {
        return failed(lock);
    }
    PostgresResult found = connection.exec("SELECT to_regclass('gridwright_auth_schema') IS NOT NULL");
    if (!found.ok()) {
        return failed(found);
    }
    int version = 0;
    if (found.boolean(0, 0)) {
        PostgresResult stored = connection.exec("SELECT version FROM gridwright_auth_schema WHERE id = 1");
        if (!stored.ok()) {
            return failed(stored);
        }
        version = stored.rows() == 1 ? static_cast<int>(stored.int64(0, 0)) : 0;
    }
    if (version > kVersion) {
        connection.exec("ROLLBACK");
        if (error != nullptr) {
            *error = u"The account tables were written by a newer version (format %1)"_s.arg(version);
        }
        return false;
    }
    if (version == 0) {
        if (PostgresResult made = connection.execScript(kAuthSchemaSql); !made.ok()) {
            return failed(made);
        }
        if (PostgresResult stamped = connection.exec("INSERT INTO gridwright_auth_schema VALUES (1, $1)",
                                                     {QByteArray::number(kVersion)});
            !stamped.ok()) {
            return failed(stamped);
        }
        const QByteArray key = RandomSource::system().bytes(kSigningKeyBytes);
        if (PostgresResult keyed = connection.exec("INSERT INTO auth_signing_key VALUES (1, $1::bytea)",
                                                   {PostgresConnection::byteaParameter(key)});
            !keyed.ok()) {
            return failed(keyed);
        }
    }
    if (PostgresResult commit = connection.exec("COMMIT"); !commit.ok()) {
        return failed(commit);
    }
    return true;
}

const char* PostgresAuthSchema::endSessionsOfUserSql()
{
    return "WITH ended AS (UPDATE auth_sessions SET ended_ms = $2, ended_reason = $3 "
           "WHERE uid = $1 AND ended_ms IS NULL RETURNING id, uid, access_expires_ms) "
           "SELECT pg_notify('gridwright_sessions', id || ' ' || uid || ' ' || access_expires_ms || ' ' || $3) "
           "FROM ended";
}

const char* PostgresAuthSchema::endSessionSql()
{
    return "WITH ended AS (UPDATE auth_sessions SET ended_ms = $2, ended_reason = $3 "
           "WHERE id = $1 AND ended_ms IS NULL RETURNING id, uid, access_expires_ms) "
           "SELECT pg_notify('gridwright_sessions', id || ' ' || uid || ' ' || access_expires_ms || ' ' || $3) "
           "FROM ended";
}

bool PostgresAuthSchema::parseEnded(const QByteArray& payload, EndedSession* ended)
{
    const QList<QByteArray> parts = payload.split(' ');
    if (parts.size() != 4) {
        return false;
    }
    bool ok = false;
    ended->sessionId = QString::fromUtf8(parts[0]);
    ended->uid = QString::fromUtf8(parts[1]);
    ended->accessExpiresMs = parts[2].toLongLong(&ok);
    ended->reason = QString::fromUtf8(parts[3]);
    return ok && !ended->sessionId.isEmpty();
}

} // namespace platform
