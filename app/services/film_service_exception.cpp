/*
 * Turns failures from different sources into one exception type whose kind decides how it reads.
 * The factories fix the kind and, where the source has no code, supply one; the constructor then
 * builds the text once, and filmFailureText picks it up on the way to the screen.
 */
#include "film_service_exception.h"

#include <app/services/cloud_error_text.h>

using namespace Qt::StringLiterals;

FilmServiceException::FilmServiceException(Kind kind, QString code, QString message)
    : m_kind(kind), m_code(std::move(code)), m_message(std::move(message))
{
    // what() returns a pointer into these bytes, so they must live in the exception. text() reads
    // the kind, code and message, which are already set here.
    m_what = text().toUtf8();
}

FilmServiceException FilmServiceException::state(const QString& message)
{
    return FilmServiceException(Kind::State, u"failed-precondition"_s, message);
}

FilmServiceException FilmServiceException::notSignedIn()
{
    return state(u"not signed in"_s);
}

FilmServiceException FilmServiceException::fromBackend(const platform::BackendError& error)
{
    return FilmServiceException(Kind::Database, error.code(), error.message());
}

FilmServiceException FilmServiceException::fromRead(const DocumentReadError& error)
{
    return FilmServiceException(Kind::Document, u"type-error"_s, error.message());
}

FilmServiceException FilmServiceException::fromFunction(const platform::BackendError& error)
{
    return FilmServiceException(Kind::Function, error.code(), error.message());
}

FilmServiceException FilmServiceException::argument(const QString& name, const QString& reason, const QString& value)
{
    return FilmServiceException(Kind::Argument, u"invalid-argument"_s, name + u": "_s + reason + u": "_s + value);
}

QString FilmServiceException::text() const
{
    return m_kind == Kind::Database || m_kind == Kind::Function ? m_code + u": "_s + m_message : m_message;
}

QString filmFailureText(const std::exception& error)
{
    // Exceptions of other types go to the shared cloud error text.
    if (const auto* film = dynamic_cast<const FilmServiceException*>(&error)) {
        return film->text();
    }
    return cloud_error_text::messageOf(error);
}
