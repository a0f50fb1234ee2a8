#pragma once

#include <app/controllers/film/film_add_prompts.h>
#include <app/controllers/keyed_list_model.h>
#include <app/controllers/screen_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_tag.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/film_video.h>
#include <app/models/film/tape_editor_rows.h>
#include <app/models/film/tape_section.h>
#include <app/services/cloud_timeout.h>
#include <app/services/film_subscription.h>
#include <app/utils/timer_source.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmService;
class FilmServiceException;
class FilmUploadManager;
class LocalTakes;
class TakeUploadRows;

namespace platform {
class Clock;
}

// The rows of the tape editor's list, told row by row what changed.
class TapeEditorRowsModel : public KeyedListModel<TapeEditorRow> {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit TapeEditorRowsModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// A question of a text: the dialog's title and the field's first text.
struct TextPrompt {
    QString name;
    QString title;
    QString initialText;
    QString hint;
};

// What the tape editor asks of the coach: confirmations, a row of a sheet, a text.
class TapeEditorPrompts : public ScreenPrompts {
public:
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        Q_UNUSED(prompt)
        co_return nullptr;
    }
    // The chosen row's answer; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) = 0;
    // The text on "Save" or Enter; none on "Cancel" or a dismissal.
    virtual QCoro::Task<std::optional<QString>> askText(TextPrompt prompt) = 0;
};

// Where the editor sends the coach; the screen opens it and completes when it is closed again.
struct TapeEditorRoute {
    enum class Kind { tapePlayer, localTake, recorder, addPlays, close };

    Kind kind = Kind::close;
    FilmTape tape;
    int startSection = 0;
    QString path;
    QString title;
    // The recorder's and the add-plays page's section.
    QString sectionId;
    std::optional<QString> cutId;
    // The recorder's film, read when it was asked for.
    QMap<QString, FilmVideo> videos;
    int startIndex = 0;
    // The recorder's plays, the section whose intro it records, and the newest takes as they stood.
    QHash<QString, FilmCut> cuts;
    std::optional<QString> introSectionId;
    QHash<QString, FilmTapeTake> takeByCut;
    QHash<QString, FilmTapeTake> introBySection;
};

// The tape editor without its widgets: one tape of a team shown live from three streams (the tape,
// its takes, the team's film tags), its title and notes saved 600 ms after the last keystroke,
// publishing with the reason it is blocked, the record card of a teach tape, the list of sections
// and plays with their take chips, and every edit of sections and plays. Edits are written straight
// to the document store and come back through the tape stream.
//
// Every step after a wait goes on only while the screen is shown (Dependencies::isShown).
class TapeEditorController : public ScreenController {
    Q_OBJECT
public:
    struct Backend {
        using OnError = std::function<void(const QString& error)>;
        std::function<FilmSubscription(QObject* context, std::function<void(const std::optional<FilmTape>&)>, OnError)>
            tapeStream;
        std::function<FilmSubscription(QObject* context, std::function<void(const QList<FilmTapeTake>&)>, OnError)>
            takesStream;
        std::function<FilmSubscription(QObject* context, std::function<void(const QList<FilmTag>&)>, OnError)>
            tagsStream;
        std::function<QCoro::Task<void>(QString title, QString notes)> updateTape;
        std::function<QCoro::Task<void>(bool published)> setPublished;
        std::function<QCoro::Task<void>(QList<TapeSection> sections)> updateSections;
        std::function<QCoro::Task<void>(QString sectionId, QStringList cutIds)> addCutsToSection;
        std::function<QCoro::Task<void>()> deleteTape;
        // Never fails (the service ignores failures of either document).
        std::function<QCoro::Task<void>(FilmTapeTake take)> deleteTake;
        std::function<QCoro::Task<QList<FilmTapeTake>>()> takesForTape;
        std::function<QCoro::Task<QList<FilmCut>>(QStringList cutIds)> cutsByIds;
        std::function<QCoro::Task<QMap<QString, FilmVideo>>(QStringList videoIds)> videosByIds;

        // Over the film service's tapes, cuts and games; each function holds its service, so that
        // a flow holding a copy of the backend keeps what it calls until it ends.
        static Backend from(const std::shared_ptr<FilmService>& films, const QString& teamId, const QString& tapeId);
    };

    struct Dependencies {
        QString teamId;
        QString tapeId;
        // Every flow (and a save sent on close) runs on a copy of its own, which holds the services
        // it calls until the flow ends.
        Backend backend;
        QPointer<LocalTakes> localTakes;
        QPointer<FilmUploadManager> uploads;
        // FilmTakeRecorder::isAvailable; none: recording is not offered.
        std::function<QCoro::Task<bool>()> isRecordingAvailable;
        // Whether the system has a microphone; asked when recording is available.
        std::function<bool()> hasMicrophone;
        // The save debounce; Qt's timer when none.
        std::unique_ptr<TimerSource> saveTimer;
        // The waits before finished upload rows go; Qt's timers when none.
        TimerFactory uploadRowTimers;
        const platform::Clock* clock = nullptr;
        std::function<bool()> isShown;
        // Opens a route and completes when it is closed; none: nothing opens.
        std::function<QCoro::Task<void>(TapeEditorRoute route)> open;
    };

    static constexpr int kSaveDelayMs = 600;

    explicit TapeEditorController(Dependencies dependencies, QObject* parent = nullptr);
    ~TapeEditorController() override;

    void setPrompts(TapeEditorPrompts* prompts) { m_prompts = prompts; }

    // Subscribes the three streams; once.
    void start();
    // Asks the host whether it records (after the screen's first frame).
    void checkRecording();
    // Cancels the streams and sends a pending title and notes save.
    void dispose();

    // ---- Stream events ----
    void tapeChanged(const std::optional<FilmTape>& tape);
    void tapeFailed(const QString& error);
    void takesChanged(const QList<FilmTapeTake>& takes);
    void tagsChanged(const QList<FilmTag>& tags);

    // ---- State ----
    const std::optional<FilmTape>& tape() const { return m_tape; }
    bool isTapeMissing() const { return m_tapeMissing; }
    bool hasLoadFailed() const { return m_loadFailed; }
    bool isBusy() const { return m_busy; }
    bool isRecordingAvailable() const { return m_recordingAvailable; }
    const QList<FilmTapeTake>& takes() const { return m_takes; }
    const QList<FilmCut>& cuts() const { return m_cuts; }
    const QMap<QString, QString>& localPaths() const { return m_localPaths; }
    const QHash<QString, QString>& tagLabels() const { return m_tagLabels; }
    QHash<QString, FilmCut> cutsById() const;
    QHash<QString, FilmTapeTake> takeByCut() const;
    QHash<QString, FilmTapeTake> introBySection() const;
    QString titleText() const { return m_title; }
    QString notesText() const { return m_notes; }
    bool isSavePending() const;

    QString appBarTitle() const;
    QString publishStateText() const;
    QString publishLabel() const;
    bool canPressPublish() const;
    QString blockedReason() const;
    QString publishBlockedLine() const;
    QString recordCardLine() const;
    QString recordHint() const;
    QString recordButtonLabel() const;
    bool canRecord() const;
    // The empty tape's text instead of the list; empty while there is a list to show.
    QString emptyText() const;
    TapeEditorRowsModel* rows() const { return m_rows; }
    // The tape's take uploads as its upload rows show them: each take's status (which never goes
    // back), and finished rows going after a moment.
    TakeUploadRows* uploadRows() const { return m_uploadRows; }
    // The name of each take's upload row, by take id: "Take for " and the play's name as the
    // recorder gives it ("Play 2", or the play's own name) or the section's intro. A take keeps the
    // name it was last given when it leaves the takes or its play leaves the tape; one never named
    // (its play was not on the tape while the editor was open) is left out, and its row keeps the
    // take's own title.
    const QHash<QString, QString>& takeUploadTitles() const { return m_takeUploadTitles; }

    // ---- Edits ----
    void setTitleText(const QString& text);
    void setNotesText(const QString& text);
    QCoro::Task<void> publish();
    QCoro::Task<void> record(std::optional<QString> cutId = std::nullopt, std::optional<QString> introSectionId = std::nullopt);
    QCoro::Task<void> preview();
    QCoro::Task<void> deleteTape();
    QCoro::Task<void> movePlay(qsizetype from, qsizetype to);
    QCoro::Task<void> addSection();
    QCoro::Task<void> renameSection(qsizetype index);
    QCoro::Task<void> removeSection(qsizetype index);
    QCoro::Task<void> sectionMenu(qsizetype index);
    QCoro::Task<void> sectionMenuAnswer(qsizetype index, QString answer);
    QCoro::Task<void> playSheet(QString cutId);
    QCoro::Task<void> playSheetAnswer(QString cutId, QString answer);
    QCoro::Task<void> openAddPlays(qsizetype sectionIndex);
    // The add-plays page's onAdd: the message to show after the transaction.
    QCoro::Task<QString> addPlaysTo(QString sectionId, QStringList cutIds);
    QCoro::Task<void> playTake(FilmTape tape, std::optional<FilmTapeTake> take, QString label, std::optional<FilmCut> cut);
    QCoro::Task<void> refreshLocal();

    // The sheets' rows, as the prompts show them.
    RowSheetPrompt sectionMenuPrompt(qsizetype index) const;
    RowSheetPrompt playSheetPrompt(const QString& cutId) const;

signals:
    void stateChanged();
    // The first tape's title and notes, for the fields.
    void fieldsFilled(const QString& title, const QString& notes);

private:
    bool isShown() const;
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> writeSections(QList<TapeSection> sections);
    QCoro::Task<void> loadCuts(QStringList cutIds);
    QCoro::Task<void> openRoute(TapeEditorRoute route);
    // What deleting takes needs, held by value so that it goes on after the editor has closed.
    struct TakeCleanup {
        std::function<QCoro::Task<void>(FilmTapeTake take)> deleteTake;
        QPointer<LocalTakes> localTakes;
        QPointer<FilmUploadManager> uploads;
    };
    TakeCleanup takeCleanup() const;
    static QCoro::Task<void> deleteTeachTapeMedia(TakeCleanup cleanup, QString tapeId, QList<FilmTapeTake> takes);
    static QCoro::Task<void> removeTake(TakeCleanup cleanup, FilmTapeTake take);
    QCoro::Task<void> askRecording();
    void scheduleSave();
    void sendSave();
    void rebuild();
    // Names the take uploads of the takes shown now (takeUploadTitles), of the tape whose cuts by
    // id are `cuts` (cutsById()).
    void nameTakeUploads(const QHash<QString, FilmCut>& cuts);
    std::optional<FilmTapeTake> takeFor(const QString& cutId) const;
    std::optional<FilmTapeTake> introFor(const QString& sectionId) const;
    bool hasLocal(const std::optional<FilmTapeTake>& take) const;

    Dependencies m_dependencies;
    TapeEditorPrompts* m_prompts = nullptr;
    TapeEditorRowsModel* m_rows = nullptr;
    TakeUploadRows* m_uploadRows = nullptr;
    QHash<QString, QString> m_takeUploadTitles;
    FilmSubscription m_tapeStream;
    FilmSubscription m_takesStream;
    FilmSubscription m_tagsStream;
    bool m_started = false;
    bool m_disposed = false;
    std::optional<FilmTape> m_tape;
    bool m_tapeMissing = false;
    bool m_loadFailed = false;
    QList<FilmTapeTake> m_takes;
    QHash<QString, QString> m_tagLabels;
    QList<FilmCut> m_cuts;
    std::optional<QStringList> m_loadedCutIds;
    int m_cutGeneration = 0;
    QMap<QString, QString> m_localPaths;
    int m_localGeneration = 0;
    bool m_recordingAvailable = false;
    bool m_hasMicrophone = true;
    bool m_recordingAsked = false;
    bool m_sectionsWrittenBack = false;
    bool m_busy = false;
    QString m_title;
    QString m_notes;
    bool m_savePending = false;
};
