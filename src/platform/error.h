// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace sc {

// What kind of failure an error is. Callers branch on the kind; the user
// reads the message.
enum class ErrorKind : uint8_t {
    Missing,     // no such file or entry
    Io,          // the system refused to read, write, create or remove
    Truncated,   // the data ends early
    Malformed,   // the data breaks its layout
    TooLarge,    // a size or count beyond what is accepted
    Unsupported, // a format, version or feature that is not handled
    Cancelled,   // the user stopped the work
    Failed,      // a library or device could not do what was asked
};

// A failure with its context. The message names what failed (the file,
// the tag, the frame) and is the text the user is shown.
struct Error {
    ErrorKind kind = ErrorKind::Failed;
    std::string message;

    // The same failure as a caller reports it: head followed by the message
    // ("Movie cannot be opened: " + message).
    Error prefixed(std::string_view head) const { return {kind, std::string(head) + message}; }

    bool operator==(const Error&) const = default;
};

// The outcome of an operation that gives no value: ok, or an error.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)) {}
    Status(ErrorKind kind, std::string message) : m_error(Error{kind, std::move(message)}) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    // Only when not ok.
    const Error& error() const { return *m_error; }
    ErrorKind kind() const { return m_error ? m_error->kind : ErrorKind::Failed; }
    // Empty when ok.
    const std::string& message() const {
        static const std::string none;
        return m_error ? m_error->message : none;
    }

    bool operator==(const Status&) const = default;

private:
    std::optional<Error> m_error;
};

// A value, or the error that kept it from being made.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}
    Result(ErrorKind kind, std::string message)
        : m_state(std::in_place_index<1>, Error{kind, std::move(message)}) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok.
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The value, or the fallback when there is none (as std::optional).
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

    // Only when not ok.
    const Error& error() const { return std::get<1>(m_state); }
    // Empty when ok.
    const std::string& message() const {
        static const std::string none;
        return ok() ? none : error().message;
    }
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> m_state;
};

} // namespace sc
