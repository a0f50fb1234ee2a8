#pragma once

#include <QString>

#include <utility>
#include <variant>

// Why a film-room document could not be read: which document, which key (a path inside the
// document such as "strokes[2].width") and what the key held instead of the value it should.
struct DocumentReadError {
    // The document's identifier or path; empty for a nested map read on its own.
    QString document;
    QString key;
    QString reason;

    // `document "c1": "startSec" holds text, not a number`; without a document the key leads.
    QString message() const;

    // The same failure seen from the map that holds this one under `keyPrefix` ("strokes[2]").
    DocumentReadError under(const QString& keyPrefix) const;
    // The same failure attributed to `documentName`.
    DocumentReadError inDocument(const QString& documentName) const;
};

// The answer of a film-room reader: the value read, or the first key that made the read fail.
template <typename T>
class DocumentReadResult {
public:
    DocumentReadResult(T value) : m_state(std::move(value)) {}
    DocumentReadResult(DocumentReadError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }

    // Only when not ok().
    const DocumentReadError& error() const { return std::get<DocumentReadError>(m_state); }

private:
    std::variant<T, DocumentReadError> m_state;
};
