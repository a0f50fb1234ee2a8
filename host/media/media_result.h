#pragma once

#include <engine/codec_result.h>

namespace host {

// What a media operation that can fail answers: a value, or a message fit to show the caller. The
// same small type as the codec's results.
template <typename T>
using MediaResult = engine::CodecResult<T>;

// The value of an operation that succeeds without one.
struct MediaDone {};

} // namespace host
