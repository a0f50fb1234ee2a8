#pragma once

#include <app/controllers/film/tape_editor_controller.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppButton;
class AppIconButton;
class AppTextField;
class AppTopBar;
class FilmService;
class FilmUploadManager;
class LocalTakes;
class NoteField;
class QLabel;
class QStackedWidget;
class TapeEditorList;
class TimerSource;
class UploadProgressRows;

// One tape of a team in the editor (TapeEditorController): title and notes, the record card and
// take uploads of a teach tape, the publish row with what still blocks publishing, and the list of
// sections and plays with their take chips, on the dark film theme. The sheets, dialogs and pages
// the editor opens are this screen's.
class TapeEditorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNotesLines = 2;

    struct Dependencies {
        // Tests read and write through scripts; none: the window's FilmScope's film services.
        std::optional<TapeEditorController::Backend> backend;
        std::unique_ptr<TimerSource> saveTimer;
        // None: the host's answer over "gridwright/film_record".
        std::function<QCoro::Task<bool>()> isRecordingAvailable;
        std::function<bool()> hasMicrophone;
        // None: the window's shared ones.
        LocalTakes* localTakes = nullptr;
        FilmUploadManager* uploads = nullptr;
        // The waits before finished upload rows go; Qt's timers when none.
        TimerFactory uploadRowTimers;
    };

    TapeEditorScreen(QString teamId, QString tapeId, QWidget* parent = nullptr);
    TapeEditorScreen(QString teamId, QString tapeId, Dependencies dependencies, QWidget* parent = nullptr);
    ~TapeEditorScreen() override;

    TapeEditorController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the screen through these) ----
    // "message", "loading" or "editor".
    QString bodyPage() const;
    QLabel* messageLabel() const { return m_message; }
    AppTopBar* topBar() const { return m_topBar; }
    AppIconButton* previewButton() const { return m_preview; }
    AppIconButton* menuButton() const { return m_menu; }
    AppTextField* titleField() const { return m_titleField; }
    NoteField* notesField() const { return m_notesField; }
    QLabel* notesLabel() const { return m_notesLabel; }
    QWidget* recordCard() const { return m_recordCard; }
    QLabel* recordLine() const { return m_recordLine; }
    QLabel* recordHint() const { return m_recordHint; }
    AppButton* recordButton() const { return m_record; }
    QLabel* publishStateLabel() const { return m_publishState; }
    AppButton* publishButton() const { return m_publish; }
    QLabel* blockedLabel() const { return m_blocked; }
    TapeEditorList* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_emptyText; }
    AppButton* addPlaysButton() const { return m_addPlays; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Dialogs;

    void attach();
    void refresh();
    QCoro::Task<void> open(TapeEditorRoute route);
    QCoro::Task<void> openMenu();

    QString m_teamId;
    QString m_tapeId;
    Dependencies m_dependencies;
    // The film services of the window's scope (none with a scripted backend).
    std::shared_ptr<FilmService> m_films;
    std::unique_ptr<Dialogs> m_dialogs;
    TapeEditorController* m_controller = nullptr;
    bool m_attached = false;

    AppTopBar* m_topBar = nullptr;
    AppIconButton* m_preview = nullptr;
    AppIconButton* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_editor = nullptr;
    AppTextField* m_titleField = nullptr;
    QLabel* m_notesLabel = nullptr;
    NoteField* m_notesField = nullptr;
    QWidget* m_recordCard = nullptr;
    QLabel* m_recordLine = nullptr;
    QLabel* m_recordHint = nullptr;
    AppButton* m_record = nullptr;
    QWidget* m_uploadSlot = nullptr;
    UploadProgressRows* m_uploadRows = nullptr;
    QLabel* m_publishIcon = nullptr;
    QLabel* m_publishState = nullptr;
    AppButton* m_publish = nullptr;
    QLabel* m_blocked = nullptr;
    QStackedWidget* m_listPages = nullptr;
    TapeEditorList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    AppButton* m_addPlays = nullptr;
};
