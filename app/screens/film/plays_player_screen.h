#pragma once

#include <app/controllers/film/plays_player_controller.h>
#include <app/models/film/play_row.h>
#include <app/screens/film/film_player_hookup.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppIconButton;
class AppTopBar;
class FilmPlayerView;
class HoldToSpeed;
class ModelRowWidgets;
class PlaysPlayerListRow;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class TimerSource;

namespace platform {
class Clock;
}

// The plays of the plays browser played one after the other (PlaysPlayerController), on the dark
// film theme: the video (a tap plays or pauses, a long press on its right speeds it up, a double
// click on its left jumps back, a fast horizontal drag steps a row), the play's name and game, the
// transport row with the time into the play, and the list of every row. Space, K, J, L, Left and
// Right drive it.
class PlaysPlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // None: the application's film player kit, found when the screen is first shown.
        std::optional<FilmPlayerHookup> players;
        // Tests read the videos from scripts; none: the window's FilmScope's film services.
        std::optional<PlaysPlayerController::Backend> backend;
        // The gesture layer's time; none: the machine's.
        const platform::Clock* gestureClock = nullptr;
        std::unique_ptr<TimerSource> gestureTimer;
    };

    // `rows` is never empty (the plays browser opens no empty list).
    PlaysPlayerScreen(QString teamId, QList<PlayRow> rows, int from, QWidget* parent = nullptr);
    PlaysPlayerScreen(QString teamId, QList<PlayRow> rows, int from, Dependencies dependencies,
                      QWidget* parent = nullptr);
    ~PlaysPlayerScreen() override;

    PlaysPlayerController* controller() const { return m_controller; }
    const QList<PlayRow>& rows() const { return m_rows; }

    // ---- What the user sees and presses (tests drive the screen through these) ----
    // "error", "loading" or "content".
    QString page() const;
    QLabel* errorLabel() const { return m_error; }
    QLabel* counterLabel() const { return m_counter; }
    HoldToSpeed* videoArea() const;
    QLabel* playNameLabel() const { return m_playName; }
    QLabel* gameLabel() const { return m_gameLine; }
    AppIconButton* previousButton() const { return m_previous; }
    AppIconButton* playPauseButton() const { return m_playPause; }
    AppIconButton* nextButton() const { return m_next; }
    QLabel* timeLabel() const { return m_time; }
    QList<PlaysPlayerListRow*> listRows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:

    void build();
    void attach();
    void refresh();
    void refreshPosition();
    QWidget* makeListRow(int row);
    void updateListRow(QWidget* widget, int row);

    QString m_teamId;
    QList<PlayRow> m_rows;
    int m_from = 0;
    Dependencies m_dependencies;
    PlaysPlayerController* m_controller = nullptr;
    ModelRowWidgets* m_listRows = nullptr;

    AppTopBar* m_topBar = nullptr;
    QLabel* m_counter = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    FilmPlayerView* m_view = nullptr;
    QLabel* m_playName = nullptr;
    QLabel* m_gameLine = nullptr;
    AppIconButton* m_previous = nullptr;
    AppIconButton* m_playPause = nullptr;
    AppIconButton* m_next = nullptr;
    QLabel* m_time = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};
