#pragma once

#include <QString>
#include <QVariant>

namespace engine {

// The answer a caller receives for one method call.
struct MethodOutcome {
    enum class Kind {
        Success,        // value holds the result
        Error,          // code, message and details describe the failure
        NotImplemented, // the other side has no such method
    };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodOutcome success(QVariant result)
    {
        MethodOutcome outcome;
        outcome.kind = Kind::Success;
        outcome.value = std::move(result);
        return outcome;
    }
    static MethodOutcome error(QString errorCode, QString errorMessage, QVariant errorDetails = {})
    {
        MethodOutcome outcome;
        outcome.kind = Kind::Error;
        outcome.code = std::move(errorCode);
        outcome.message = std::move(errorMessage);
        outcome.details = std::move(errorDetails);
        return outcome;
    }
    static MethodOutcome notImplemented() { return MethodOutcome(); }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

// Error codes the channel layer itself produces.
inline constexpr char16_t kChannelErrorNoHandler[] = u"channel-no-handler";
inline constexpr char16_t kChannelErrorMalformed[] = u"channel-malformed-message";
inline constexpr char16_t kChannelErrorNoAnswer[] = u"channel-no-answer";
inline constexpr char16_t kChannelErrorUnencodable[] = u"channel-unencodable-value";

} // namespace engine
