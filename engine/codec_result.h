#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace engine {

// What a codec operation that can fail answers: a value, or an error message.
template <typename T>
class CodecResult {
public:
    CodecResult(T value) : m_state(std::move(value)) {}
    static CodecResult failure(QString message) { return CodecResult(Failure{std::move(message)}); }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    QString error() const { return ok() ? QString() : std::get<Failure>(m_state).message; }

private:
    struct Failure {
        QString message;
    };
    explicit CodecResult(Failure failure) : m_state(std::move(failure)) {}

    std::variant<T, Failure> m_state;
};

} // namespace engine
