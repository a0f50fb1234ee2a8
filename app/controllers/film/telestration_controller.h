#pragma once

#include <app/controllers/detached_task.h>
#include <app/models/film/annotation_stroke.h>
#include <app/models/film/film_annotation.h>
#include <app/models/film/film_video.h>
#include <app/services/annotated_frame_export.h>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmDrawingsService;
class FilmPlaybackService;
class QNetworkAccessManager;
class ShareService;

// Drawing over film: the tool, colour and width chosen, the strokes of the drawing open on screen,
// and what becomes of them: saved as a drawing of the game at its film time (or, emptied, deleted),
// deleted, or exported as the frame under them with the strokes painted on.
//
// A drawing is open from begin() until it is saved, cancelled or deleted; begin() while one is
// open replaces it. Tool, colour and width stay as last chosen for the controller's life. Without
// a drawings service nothing is stored: the strokes are only shown (the take recorder's stage,
// which begins a fresh drawing for every item it shows).
//
// A save or delete sets the saving flag while it is written; it ends the drawing it was started
// for when it succeeds, and leaves it open with its strokes when it fails, showing why. A write
// that ends after its drawing was cancelled or replaced changes nothing on screen (a failure is
// still shown). One export runs at a time (the exporting flag).
//
// Every write and export holds the services it runs on until it ends, so that closing the screen
// never frees one under a call waiting in it; nothing is shown after a wait unless the controller
// still exists and isShown() answers true.
class TelestrationController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString teamId;
        QString gameId;
        // Names exported frames.
        QString gameTitle;
        // Where drawings are stored; null: nothing is saved or deleted.
        std::shared_ptr<FilmDrawingsService> drawings;
        // The signed address of a frame; with the share service, null: nothing is exported.
        std::shared_ptr<FilmPlaybackService> playback;
        std::shared_ptr<ShareService> share;
        // The network exported frames come over; null: one of the controller's own.
        std::shared_ptr<QNetworkAccessManager> network;
        // Paints the strokes over a frame (on a worker thread).
        FrameComposer compose;
        // The film drawn on; none: nothing is saved or exported.
        std::function<std::optional<FilmVideo>()> video;
        // The play (cut) that a new drawing at this film time belongs to; none between plays.
        std::function<std::optional<QString>(double timeSec)> cutAt;
        std::function<bool()> isShown;
        // Where a failure that escaped a write's own handling is shown.
        TaskFailureHandler onFailure;
    };

    // The drawing state. The strokes list is replaced by a new list on every change.
    struct Drawing {
        // The saved drawing being edited; none for a new one.
        std::optional<FilmAnnotation> editing;
        // The film time the drawing belongs to.
        double timeSec = 0.0;
        QList<AnnotationStroke> strokes;
        QString tool = QStringLiteral("pen");
        QString color = QStringLiteral("#FFEB3B");
        double width = 4.0;
        // A save or delete is being written.
        bool saving = false;
    };

    static constexpr char16_t kSaveFailed[] = u"Couldn't save the drawing: ";
    static constexpr char16_t kDeleteFailed[] = u"Couldn't delete: ";
    static constexpr char16_t kExportFailed[] = u"Couldn't export the frame: ";

    explicit TelestrationController(Dependencies dependencies, QObject* parent = nullptr);
    ~TelestrationController() override;

    // ---- State ----
    bool isDrawing() const { return m_open; }
    const Drawing& drawing() const { return m_drawing; }
    const QList<AnnotationStroke>& strokes() const { return m_drawing.strokes; }
    bool canUndo() const { return !m_drawing.strokes.isEmpty(); }
    bool isSaving() const { return m_drawing.saving; }
    bool isExporting() const { return m_exporting; }

    // ---- Drawing ----
    // Opens a drawing at `timeSec`: a new one, or the saved `existing` one with its strokes. A
    // drawing already open is dropped with its strokes.
    void begin(double timeSec, std::optional<FilmAnnotation> existing = std::nullopt);
    // The canvas finished a stroke; only while a drawing is open.
    void addStroke(const AnnotationStroke& stroke);
    void undoStroke();
    void clearStrokes();
    // For the strokes to come; kept for the controller's life.
    void setTool(const QString& tool);
    void setColor(const QString& color);
    void setWidth(double width);

    // ---- What becomes of it ----
    // A new drawing without strokes writes nothing and closes; a saved one emptied is deleted;
    // otherwise the drawing is created or updated. Nothing without a film or a drawings service.
    void save();
    // Closes the drawing; nothing is written.
    void cancel();
    // Deletes the saved drawing being edited.
    void deleteEditing();
    // The frame under a saved drawing with the drawing painted over it, handed to the share
    // service; a second export while one runs does nothing.
    void exportFrame(const FilmAnnotation& annotation);
    // Closing: nothing more is shown.
    void dispose();

signals:
    // The drawing opened or closed, its strokes, the tool, colour or width, or the saving or
    // exporting flag changed.
    void changed();
    void messageRequested(const QString& text);

private:
    bool isShown() const;
    void close();
    QCoro::Task<void> saveTask(FilmVideo video, std::optional<QString> cutId, Drawing drawing, int session,
                               std::shared_ptr<FilmDrawingsService> drawings);
    QCoro::Task<void> deleteTask(QString annotationId, int session, std::shared_ptr<FilmDrawingsService> drawings);
    // A save or delete started for drawing `session` ended, with `failure` when it failed.
    void writeEnded(int session, const QString& failurePrefix, const QString& failure);
    QCoro::Task<void> exportTask(FilmVideo video, FilmAnnotation annotation, std::shared_ptr<FilmPlaybackService> playback,
                                 std::shared_ptr<ShareService> share, std::shared_ptr<QNetworkAccessManager> network);

    Dependencies m_dependencies;
    Drawing m_drawing;
    bool m_open = false;
    // Raised by every begin() and close(): a write's end touches only the drawing it was started for.
    int m_session = 0;
    bool m_exporting = false;
    bool m_disposed = false;
};
