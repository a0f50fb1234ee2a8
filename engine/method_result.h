#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace engine {

class BinaryResponder;

// The answer slot of one received method call. Exactly one of success(), error() or
// notImplemented() takes effect; later calls are ignored. A result destroyed without an answer
// answers the caller with an error, so every call gets exactly one answer.
class MethodResult {
public:
    explicit MethodResult(std::unique_ptr<BinaryResponder> responder);
    ~MethodResult();

    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message = {}, const QVariant& details = {});
    void notImplemented();

    bool isAnswered() const { return m_responder == nullptr; }

private:
    void answer(const QByteArray& bytes);

    std::unique_ptr<BinaryResponder> m_responder;
};

} // namespace engine
