/*
 * Holds the SQL that creates the authentication tables and the SQL that ends sessions, with the
 * parser for the notifications the latter sends. prepare() describes the tables as a single
 * migration and hands it to PostgresSchema; the session statements need those tables to exist.
 * Both statements build the four-field payload that parseEnded() takes apart, so field order, the
 * single-space separator and the channel name must change together, here and in kSessionChannel.
 */
#include "postgres_auth_schema.h"

#include "postgres_connection.h"
#include "postgres_schema.h"

#include <platform/random_source.h>

#include <QList>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The advisory lock under which instances make the authentication tables ("GWauth").
constexpr qint64 kAuthSchemaLock = 0x4757617574680001;
constexpr int kSigningKeyBytes = 32;

// CHECK (id = 1) on a primary key holds a table to one row. UNIQUE admits many null email_key
// values, so accounts without an email do not collide. auth_sessions.uid has no foreign key:
// session rows outlive their account, whereas its providers and reset codes are deleted with it.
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
    PostgresSchema schema;
    schema.name = u"account tables"_s;
    schema.versionTable = "gridwright_auth_schema";
    schema.lock = kAuthSchemaLock;
    schema.migrations = {[](PostgresConnection& on) {
        // A failed script returns here, before the key is inserted; otherwise the INSERT's result
        // decides the migration.
        if (PostgresResult made = on.execScript(kAuthSchemaSql); !made.ok()) {
            return made;
        }
        // The key that signs access tokens, made once so that every instance signs and checks alike.
        const QByteArray key = RandomSource::system().bytes(kSigningKeyBytes);
        return on.exec("INSERT INTO auth_signing_key VALUES (1, $1::bytea)", {PostgresConnection::byteaParameter(key)});
    }};
    // Raising kVersion breaks the build here until the migrations above are extended to match.
    static_assert(kVersion == 1, "one migration per format");
    return schema.prepare(connection, error);
}

const char* PostgresAuthSchema::endSessionsOfUserSql()
{
    // The UPDATE's RETURNING rows feed pg_notify, one call per session ended. Sessions that
    // already ended are skipped, so a repeated call sends nothing and the first end time and
    // reason stay. The reason in $3 must contain no space, or parseEnded() refuses the payload.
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
    // "s1 u1 1700 signout" gives four parts and is accepted; a reason of "signed out" would make
    // five and leave *ended untouched. After this check *ended is filled even when the result is
    // false, so read it only on true.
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
