#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/render/pdf/pdf_font.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CallSheetEditorPrompts;
class CallSheetService;
class CallSheetWriteQueue;
class PdfFonts;
class PrintService;
class TimerSource;

// One call sheet being edited, without its widgets. It reads the sheet once (and, for a sheet of a
// team template, the team's templates once); every edit replaces its copy of the sheet at once and
// starts the matching partial write without waiting, so the screen never waits on the database.
// Writes run in the order of the edits (CallSheetWriteQueue); a write that fails says
// "Couldn't save: " and the error for 4 s and logs "[CallSheetEditor] Write failed: " and the
// error, and the screen keeps its copy, so that the next edit of that entry writes it again.
//
// The header (opponent and week) is saved 600 ms after the last keystroke (headerTimer), and at
// once when the editor closes or before "Duplicate", "Save as team template" and "Export / Print
// PDF", so that a just-typed opponent is in the copy, the suggested name and the PDF.
//
// Commands: "menu" (the app bar's menu of the four below), "colors" ("Edit color key"),
// "export" ("Export / Print PDF"), "template" ("Save as team template"), "duplicate"
// ("Duplicate").
//
// What changed is told as narrowly as the screen repaints: stateChanged() for loading and the
// app-bar title, columnChanged(c) for an edit inside column c, colorKeyChanged() for the key
// (which every column's chips show).
class CallSheetEditorController : public ScreenController {
    Q_OBJECT
public:
    enum class LoadState { loading, failed, noTemplate, loaded };

    // The Roboto faces for the printout; none when they cannot be had (the PDF's standard face
    // is used then).
    struct RobotoFaces {
        std::optional<PdfFont> regular;
        std::optional<PdfFont> bold;
    };

    struct Dependencies {
        QString teamId;
        QString sheetId;
        // Every flow (and a write queued before the screen closed) holds a copy until it ends.
        std::shared_ptr<CallSheetService> service;
        std::shared_ptr<PrintService> print;
        // The header's 600 ms timer; none: a real one.
        std::unique_ptr<TimerSource> headerTimer;
        // The printout's faces; none: the application's Roboto files.
        std::function<RobotoFaces()> robotoFaces;
        // Whether the screen is still shown; none: always.
        std::function<bool()> isShown;
    };

    static constexpr int kHeaderSaveDelayMs = 600;
    static constexpr char16_t kOpenFailed[] = u"Couldn't open this call sheet.";
    static constexpr char16_t kTemplateUnavailable[] = u"This sheet's template is unavailable.";

    explicit CallSheetEditorController(Dependencies dependencies, QObject* parent = nullptr);
    ~CallSheetEditorController() override;

    void setPrompts(CallSheetEditorPrompts* prompts) { m_prompts = prompts; }

    // Reads the sheet; once.
    void start();
    // The screen closes: the header is saved when it changed; nothing is edited after this.
    void close();

    // ---- State ----

    LoadState loadState() const { return m_loadState; }
    const std::optional<CallSheet>& sheet() const { return m_sheet; }
    const std::optional<CallSheetTemplate>& sheetTemplate() const { return m_template; }
    // The app bar's title: the sheet's title, "Call Sheet" while none is loaded.
    QString title() const;
    const QString& opponentText() const { return m_opponentText; }
    const QString& weekText() const { return m_weekText; }
    const TimerSource& headerTimer() const { return *m_headerTimer; }
    // Writes started and not yet ended.
    int pendingWriteCount() const;

    // ---- What the coach does ----

    // The header fields' texts as typed; each change restarts the 600 ms wait.
    void setHeaderTexts(const QString& opponent, const QString& week);
    // Saves the header now when it differs from the sheet's; answers whether a write started.
    bool flushHeader();

    // The slot sheet on the slot; its answer sets or clears the slot.
    QCoro::Task<void> editSlot(QString slotKey);
    // Applies what a slot sheet answered.
    void applySlotEdit(const QString& slotKey, const call_sheet_edits::SlotEditResult& result);
    // Flips the called flag of a filled slot; an empty slot does nothing.
    void toggleCalled(const QString& slotKey);
    void addSlot(int column, int group);
    void removeSlot(int column, int group);
    bool canAddSlot(int column, int group) const;
    bool canRemoveSlot(int column, int group) const;
    // Renames a column title ("col/c") or a group label ("c/g") through the rename prompt.
    QCoro::Task<void> renameLabel(QString key, QString currentText);
    void setOverride(const QString& key, const QString& text);
    // Moves a slot within its group (indices as a reorderable list gives them).
    void reorderSlot(int column, int group, int oldIndex, int newIndex);
    QCoro::Task<void> editColorKey();
    void setColorKey(const QList<ColorConcept>& concepts);

    QCoro::Task<void> duplicate();
    QCoro::Task<void> saveAsTeamTemplate();
    QCoro::Task<void> exportPdf();

signals:
    void stateChanged();
    void columnChanged(int column);
    void colorKeyChanged();
    // The team's templates arrived while loading (or failed to).
    void teamTemplatesArrived();

private:
    QCoro::Task<void> load();
    bool isShown() const;
    bool editable() const { return m_loadState == LoadState::loaded && m_sheet && m_template; }
    void replaceSheet(CallSheet sheet, int changedColumn);
    void enqueueWrite(std::function<QCoro::Task<void>()> write);
    RobotoFaces robotoFaces();

    Dependencies m_dependencies;
    CallSheetEditorPrompts* m_prompts = nullptr;
    std::unique_ptr<TimerSource> m_headerTimer;
    std::shared_ptr<CallSheetWriteQueue> m_writes;
    std::unique_ptr<PdfFonts> m_fonts;
    bool m_started = false;
    bool m_closed = false;
    LoadState m_loadState = LoadState::loading;
    std::optional<CallSheet> m_sheet;
    std::optional<CallSheetTemplate> m_template;
    FilmSubscription m_templatesSubscription;
    std::optional<QList<CallSheetTemplate>> m_teamTemplates;
    bool m_teamTemplatesFailed = false;
    QString m_opponentText;
    QString m_weekText;
};
