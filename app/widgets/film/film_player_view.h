#pragma once

#include <app/utils/timer_source.h>
#include <app/widgets/film/hold_to_speed.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppIconButton;
class FilmPlaybackSession;
class FilmVideoBox;
class QLabel;
class QSlider;
class QStackedWidget;
class VideoSurface;

namespace platform {
class Clock;
}

// The video of a film player screen, shown from its FilmPlaybackSession: the error text, a
// progress indicator while there is no player, else the video at its aspect ratio in a
// FilmVideoBox, under a HoldToSpeed gesture layer (hold to speed, double-click to jump back, taps
// and swipes; disabled unless asked for). The transport parts a screen lays out where it wants
// (play/pause bound to the session's command, a position slider, the time) are made by the view on
// request and follow the session on every tick.
//
// Child names start with Options::key: "<key>-stage", "-error", "-surface", "-slider", "-time",
// "-position", "-duration"; the play/pause button is named by the screen.
class FilmPlayerView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString key;
        // The video box's greatest height as a fraction of the window's.
        double maxHeightFraction = 0.85;
        // The box holds layers over the video (drawings, a canvas, buttons) added with addLayer();
        // otherwise the video alone.
        bool layered = false;
        // The gesture layer; disabled by default (taps and swipes still reach their callbacks).
        // Enabled, the callbacks left empty act on the session (hold to speed, let go, jump
        // back; a tap plays or pauses).
        HoldToSpeed::Options gestures = disabledGestures();
        // The gesture layer's clock and timer; none: the machine's.
        const platform::Clock* gestureClock = nullptr;
        std::unique_ptr<TimerSource> gestureTimer;
    };

    static HoldToSpeed::Options disabledGestures();

    explicit FilmPlayerView(Options options, QWidget* parent = nullptr);
    ~FilmPlayerView() override;

    // Follows the session from now on (once); the view shows "loading" until then.
    void bind(FilmPlaybackSession* session);
    // The text shown instead of the video; empty: the video or the progress indicator.
    void setErrorText(const QString& text);
    // A layer over the video, as large as it (Options::layered); what is not a layer may still be
    // a child of layers(), placed by the screen.
    void addLayer(QWidget* layer);
    QWidget* layers() const { return m_layers; }
    // The video box's greatest height as a fraction of the window's, from now on.
    void setMaxHeightFraction(double fraction);

    // ---- Transport parts, made on the first request ----
    AppIconButton* playPauseButton(const QString& objectName);
    QSlider* slider();
    // filmFmtDuration (position) + " / " + filmFmtDuration (duration).
    QLabel* timeLabel();
    QLabel* positionLabel();
    QLabel* durationLabel();

    // "error", "loading" or "video".
    QString page() const;
    QLabel* errorLabel() const { return m_error; }
    VideoSurface* surface() const { return m_surface; }
    FilmVideoBox* videoBox() const { return m_videoBox; }
    HoldToSpeed* gestureLayer() const { return m_gestures; }

    // As tall as the video box at that width, whichever page shows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Reads the session again (the page, the player on the surface, the aspect, the transport).
    void refresh();
    // The playhead only: the slider, the time and the picture.
    void refreshPosition();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* makeTimeLabel(const QString& suffix);

    QString m_key;
    QPointer<FilmPlaybackSession> m_session;
    QString m_errorText;
    QStackedWidget* m_stage = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_spinner = nullptr;
    VideoSurface* m_surface = nullptr;
    QWidget* m_videoPage = nullptr;
    QWidget* m_layers = nullptr;
    FilmVideoBox* m_videoBox = nullptr;
    HoldToSpeed* m_gestures = nullptr;
    QList<QPointer<AppIconButton>> m_unboundPlayPause;
    QPointer<QSlider> m_slider;
    QPointer<QLabel> m_time;
    QPointer<QLabel> m_position;
    QPointer<QLabel> m_duration;
};
