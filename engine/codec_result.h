#pragma once

#include <engine/result.h>

#include <QString>

namespace engine {

// What a codec operation that can fail answers: a value, or an error message.
template <typename T>
using CodecResult = Result<T, QString>;

} // namespace engine
