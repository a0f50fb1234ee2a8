#pragma once

#include <host/host_media.h>

namespace host {

class FilmTrimRouter;

// The host media plug-in's handlers: the take recorder and the trim router of one window.
class HostMediaPlugin final : public HostMedia {
public:
    HostMediaPlugin(QWidget* window, engine::MethodChannel* recordChannel);
    ~HostMediaPlugin() override;

    void handleFilmRecord(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) override;
    void handleFilmTrim(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) override;
    FilmTakeRecorder* takeRecorder() const override { return m_recorder.get(); }

private:
    // Destroyed in reverse order: the recorder (which may be ending a take) first, as the window
    // always did.
    std::unique_ptr<FilmTrimRouter> m_trimRouter;
    std::unique_ptr<FilmTakeRecorder> m_recorder;
};

} // namespace host
