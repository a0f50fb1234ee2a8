#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <exception>

// Why a team code was not taken. The join screen maps the reason to its message.
class JoinTeamException : public std::exception {
public:
    // The reasons: the code is unknown, malformed or no longer active; every use of it is taken;
    // it is the user's own team; anything else.
    static constexpr QLatin1StringView invalidCode{"invalid-code"};
    static constexpr QLatin1StringView codeExhausted{"code-exhausted"};
    static constexpr QLatin1StringView ownTeam{"own-team"};
    static constexpr QLatin1StringView unknown{"unknown"};

    explicit JoinTeamException(QString reason);

    // The backend's message when it is one of the named reasons, else "unknown".
    static JoinTeamException fromMessage(const QString& message);

    const QString& reason() const { return m_reason; }
    // "JoinTeamException(" reason ")".
    QString text() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};
