#pragma once

#include <engine/result.h>

#include <QString>

namespace host {

// What a media operation that can fail answers: a value, or a message fit to show the caller.
template <typename T>
using MediaResult = engine::Result<T, QString>;

// The value of an operation that succeeds without one.
struct MediaDone {};

} // namespace host
