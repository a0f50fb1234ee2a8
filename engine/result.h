#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

// What an operation that can fail answers: its value, or an error of the type `E` that says why
// (a message, or a structured error such as the key a reader stopped at). The codec, the host's
// media work and the app's readers and PDF writer all answer with it, each naming its error type.
template <typename T, typename E>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    // An error converts on its own unless it has the value's type (a text read with a text
    // message): then failure() makes the result.
    Result(E error)
        requires(!std::is_same_v<T, E>)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }
    static Result failure(E error) { return Result(Failed{}, std::move(error)); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    // The error; an empty one (E{}) when ok().
    E error() const { return ok() ? E{} : std::get<1>(m_state); }

private:
    struct Failed {};
    Result(Failed, E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    std::variant<T, E> m_state;
};

} // namespace engine
