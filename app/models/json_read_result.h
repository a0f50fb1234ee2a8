#pragma once

#include <QString>

#include <utility>
#include <variant>

// Why a playbook JSON reader refused its input: the path of the offending field and the reason,
// e.g. "players[2].color: missing or not an integer".
struct JsonReadError {
    QString message;
};

// The answer of a strict JSON reader: the value read, or the reason it could not be read.
template <typename T>
class JsonReadResult {
public:
    JsonReadResult(T value) : m_state(std::move(value)) {}
    JsonReadResult(JsonReadError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }

    // Empty when ok().
    QString error() const
    {
        const auto* failure = std::get_if<JsonReadError>(&m_state);
        return failure ? failure->message : QString();
    }

private:
    std::variant<T, JsonReadError> m_state;
};
