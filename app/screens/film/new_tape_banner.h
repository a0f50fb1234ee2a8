#pragma once

#include <QWidget>

class AppButton;
class AppIconButton;
class FilmRoomController;
class QLabel;

// The film room's announcement of published tapes the user has not watched (key
// "new-tape-banner"): a blue-tinted box with a film-reel icon, "New tape: " and the newest title
// (" (+n more)" for the others), "Watch" (the newest tape from its start) and a close button
// "Dismiss" that hides it until a tape is published later. Hidden while there is nothing new.
class NewTapeBanner : public QWidget {
    Q_OBJECT
public:
    explicit NewTapeBanner(FilmRoomController* controller, QWidget* parent = nullptr);

    QString text() const;
    AppButton* watchButton() const { return m_watch; }
    AppIconButton* dismissButton() const { return m_dismiss; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    FilmRoomController* m_controller = nullptr;
    QLabel* m_text = nullptr;
    QString m_fullText;
    AppButton* m_watch = nullptr;
    AppIconButton* m_dismiss = nullptr;
};
