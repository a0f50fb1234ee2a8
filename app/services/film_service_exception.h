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
class FilmServiceException : public std::exception {
public:
    enum class Kind { State, Database, Document };

    FilmServiceException(Kind kind, QString code, QString message);

    static FilmServiceException state(const QString& message);
    static FilmServiceException notSignedIn();
    static FilmServiceException fromBackend(const platform::BackendError& error);
    static FilmServiceException fromRead(const DocumentReadError& error);

    Kind kind() const { return m_kind; }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // What a person reads: the message of a state or document failure; code and message of a
    // database failure ("permission-denied: Missing or insufficient permissions.").
    QString text() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};
