#pragma once

#include <memory>

class QWidget;

namespace engine {
struct MethodCall;
class MethodChannel;
class MethodResult;
} // namespace engine

namespace host {

class FilmTakeRecorder;

// The host's media work behind the channels "gridwright/film_record" (take capture) and
// "gridwright/film_trim" (trimming, probing, picking films): everything that needs FFmpeg or Qt
// Multimedia. It lives in the host media plug-in (HostMediaLibrary), loaded when the first call
// arrives on either channel, so that the program starts without those libraries. Calls arrive and
// are answered on the main thread.
class HostMedia {
public:
    virtual ~HostMedia() = default;

    virtual void handleFilmRecord(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) = 0;
    virtual void handleFilmTrim(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) = 0;
    virtual FilmTakeRecorder* takeRecorder() const = 0;
};

// The plug-in's exported C function: makes the handlers for `window`, sending the recorder's events
// on `recordChannel`; the caller owns the answer.
inline constexpr char kHostMediaEntryPoint[] = "gridwright_create_host_media";
using HostMediaEntry = HostMedia* (*)(QWidget* window, engine::MethodChannel* recordChannel);

} // namespace host
