#pragma once

#include <app/models/film/film_video.h>
#include <app/models/film/upload_job.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppButton;
class AppIconButton;
class FilmUploadManager;
class QLabel;
class UploadRowBar;

// One upload of the shared queue as a card: a cloud icon (a tick once done), the game title and
// file name, "Pause" while uploading, "Resume" when paused or failed, and a close button that
// asks before cancelling ("Cancel upload") or, once done, dismisses the finished job ("Dismiss");
// under them a 6-pixel bar in the state's colour and the status line. The row shows the job it
// was last given; the rows view hands it every change.
class UploadProgressRow : public QWidget {
    Q_OBJECT
public:
    UploadProgressRow(UploadJob job, FilmUploadManager* manager, QWidget* parent = nullptr);

    const UploadJob& job() const { return m_job; }
    void setJob(const UploadJob& job);
    // The status of the job's take document, when the place knows it: a done take then reads
    // what the video service made of it.
    void setTakeStatus(const std::optional<QString>& status);
    // The name the place gives the job's take ("Take for Play 2"); none: the job's own title.
    void setTakeTitle(const std::optional<QString>& title);
    // The status of the job's video document, when the place follows it: a done game upload then
    // reads whether its film is ready.
    void setVideoStatus(std::optional<FilmVideoStatus> status);

    // ---- What the user sees and presses (tests drive the row through these) ----
    QString titleText() const { return m_titleText; }
    QLabel* statusLabel() const { return m_status; }
    AppButton* pauseButton() const { return m_pause; }
    AppButton* resumeButton() const { return m_resume; }
    AppIconButton* closeButton() const { return m_close; }
    // The bar's value (0..1) and colour.
    double barValue() const;
    QColor barColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void elideTitle();
    void onClose();
    QCoro::Task<void> confirmCancel(QString jobId, QString message);

    UploadJob m_job;
    std::optional<QString> m_takeStatus;
    std::optional<QString> m_takeTitle;
    std::optional<FilmVideoStatus> m_videoStatus;
    QPointer<FilmUploadManager> m_manager;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QString m_titleText;
    AppButton* m_pause = nullptr;
    AppButton* m_resume = nullptr;
    AppIconButton* m_close = nullptr;
    UploadRowBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
};
