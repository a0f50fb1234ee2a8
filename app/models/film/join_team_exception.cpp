/*
 * Builds the exception for a refused team code, letting only the three named reasons through.
 */
#include "join_team_exception.h"

using namespace Qt::StringLiterals;

// text() reads m_reason, so m_reason must stay declared before m_what.
JoinTeamException::JoinTeamException(QString reason) : m_reason(std::move(reason)), m_what(text().toUtf8()) {}

JoinTeamException JoinTeamException::fromMessage(const QString& message)
{
    if (message == invalidCode || message == codeExhausted || message == ownTeam) {
        return JoinTeamException(message);
    }
    return JoinTeamException(QString(unknown));
}

QString JoinTeamException::text() const
{
    return u"JoinTeamException("_s + m_reason + u')';
}
