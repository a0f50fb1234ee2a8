#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/backend_error.h>

#include <QByteArray>
#include <QString>

#include <exception>

// The failure of a film-room operation, as it travels through co_await to the screen that shows
// it ("Couldn't save: " and text()).
//
// - State: the operation could not start ("not signed in", "ensureFilmTeam requires a signed-in
//   user"); nothing was read or written. Code "failed-precondition".
// - Database: the document database refused or failed the call, with its code
//   ("permission-denied", "not-found", "aborted", ...) and message.
// - Document: a document held a value of another kind than its reader takes (code "type-error");
//   the message names the document and the key.
// - Function: a cloud function refused or failed the call, with its code and message.
// - Argument: the caller passed a value the operation does not take (code "invalid-argument");
//   nothing was read or written. The message names the argument, the reason and the value
//   ("role: not assignable: owner").
class FilmServiceException : public std::exception {
public:
    enum class Kind { State, Database, Document, Function, Argument };

    FilmServiceException(Kind kind, QString code, QString message);

    static FilmServiceException state(const QString& message);
    static FilmServiceException notSignedIn();
    static FilmServiceException fromBackend(const platform::BackendError& error);
    static FilmServiceException fromRead(const DocumentReadError& error);
    static FilmServiceException fromFunction(const platform::BackendError& error);
    static FilmServiceException argument(const QString& name, const QString& reason, const QString& value);

    Kind kind() const { return m_kind; }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // What a person reads: the message of a state, document or argument failure; code and message
    // of a database or function failure ("permission-denied: Missing or insufficient permissions.").
    QString text() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// The text of any failure as a screen shows it after its fixed prefix ("Something went wrong: "):
// a FilmServiceException's text(), a backend failure's message, anything else's what().
QString filmFailureText(const std::exception& error);
