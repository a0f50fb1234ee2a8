/*
 * Shows one upload as a card with an icon, title, buttons, progress bar and status line. The row
 * works on its own copy of the job plus optional take and video details; each setter stores its
 * value and calls refresh(), which derives the display through the upload_rows functions. The
 * buttons do not touch that copy: they ask the manager to pause, resume, dismiss or cancel, and
 * the display changes when a setter delivers new data. Without a manager the buttons do nothing.
 */
#include "upload_progress_row.h"

#include <app/controllers/detached_task.h>
#include <app/models/film/upload_rows.h>
#include <app/services/film_upload_manager.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_status_colors.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The row's progress bar: 6 pixels high with corners of radius 3, filled to its value in its
// colour over a faint track.
class UploadRowBar : public QWidget {
public:
    static constexpr int kHeight = 6;

    explicit UploadRowBar(QWidget* parent) : QWidget(parent) { setFixedHeight(kHeight); }

    void set(double value, const QColor& color)
    {
        // Held to 0..1 so that the fill cannot run past the track: 1.4 is stored, and reported by
        // value(), as 1.0.
        m_value = qBound(0.0, value, 1.0);
        m_color = color;
        update();
    }
    double value() const { return m_value; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(AppTheme::withOpacity(AppTheme::of(this).colors.onSurface, 0.12));
        painter.drawRoundedRect(track, 3, 3);
        // The fill is a share of the track's width, for example 50 px of 200 at 0.25. At zero
        // nothing is drawn over the track.
        if (m_value > 0) {
            QRectF fill = track;
            fill.setWidth(track.width() * m_value);
            painter.setBrush(m_color);
            painter.drawRoundedRect(fill, 3, 3);
        }
    }

private:
    double m_value = 0;
    QColor m_color;
};

UploadProgressRow::UploadProgressRow(UploadJob job, FilmUploadManager* manager, QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_manager(manager)
{
    // The name is taken from the job's id once; setJob() does not change it.
    setObjectName(u"upload-row-"_s + m_job.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(22, 22);
    header->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setObjectName(u"upload-title"_s);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // Ignored takes the text's length out of the layout, so the label gets whatever space the
    // buttons leave and elideTitle() cuts the text to fit. With the default policy a long file
    // title would widen the row instead.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_pause = new AppButton(u"Pause"_s, AppButton::Variant::text, this);
    m_pause->setObjectName(u"upload-pause"_s);
    header->addWidget(m_pause);
    m_resume = new AppButton(u"Resume"_s, AppButton::Variant::text, this);
    m_resume->setObjectName(u"upload-resume"_s);
    header->addWidget(m_resume);
    m_close = new AppIconButton(u"close"_s, QString(), this);
    m_close->setObjectName(u"upload-close"_s);
    m_close->setButtonSize(32);
    m_close->setIconSize(20);
    header->addWidget(m_close);
    column->addLayout(header);

    m_bar = new UploadRowBar(this);
    column->addWidget(m_bar);
    m_status = new QLabel(this);
    m_status->setObjectName(u"upload-status"_s);
    m_status->setWordWrap(true);
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(12);
    m_status->setFont(statusFont);
    // Room for two wrapped lines and 2 px to spare: a line spacing of 14 gives 30 px. A longer
    // text does not make the row taller.
    m_status->setMaximumHeight(QFontMetrics(statusFont).lineSpacing() * 2 + 2);
    column->addWidget(m_status);

    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_manager) {
            // Pause, cancel and dismiss show nothing of their own: the row follows the queue.
            detachTask(m_manager->pause(m_job.id), this, u"[UploadProgressRow] pause failed: "_s);
        }
    });
    connect(m_resume, &QAbstractButton::clicked, this, [this] {
        if (m_manager) {
            detachViewTask(this, m_manager->resume(m_job.id), u"Couldn't resume: "_s);
        }
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] { onClose(); });
    refresh();
}

// Refreshes without comparing, unlike the setters below, which return early when their value has
// not changed.
void UploadProgressRow::setJob(const UploadJob& job)
{
    m_job = job;
    refresh();
}

void UploadProgressRow::setTakeStatus(const std::optional<QString>& status)
{
    if (status == m_takeStatus) {
        return;
    }
    m_takeStatus = status;
    refresh();
}

// No title and an empty title are different values: without one the row uses the job's own title,
// while an empty string is shown as it is.
void UploadProgressRow::setTakeTitle(const std::optional<QString>& title)
{
    if (title == m_takeTitle) {
        return;
    }
    m_takeTitle = title;
    refresh();
}

void UploadProgressRow::setVideoStatus(std::optional<FilmVideoStatus> status)
{
    if (status == m_videoStatus) {
        return;
    }
    m_videoStatus = status;
    refresh();
}

// Derives everything visible from the job and the optional take and video details. It runs at the
// end of the constructor and after each change, so it must set both outcomes of every choice, such
// as hiding a button as well as showing it.
void UploadProgressRow::refresh()
{
    const AppTheme& theme = AppTheme::of(this);
    const bool done = m_job.state == UploadJobState::done;
    // The primary colour stands for the active tone; the other cases replace it. The icon and the
    // bar share the result.
    QColor color = theme.colors.primary;
    switch (upload_rows::tone(m_job, m_takeStatus, m_videoStatus)) {
    case upload_rows::Tone::active:
        break;
    case upload_rows::Tone::paused:
        color = film_status_colors::waiting();
        break;
    case upload_rows::Tone::failed:
        color = film_status_colors::failed();
        break;
    case upload_rows::Tone::done:
        color = film_status_colors::ready();
        break;
    }
    // The icon's shape depends on the job's state alone, while its colour follows the tone, which
    // also takes in the take and video status. The pixel ratio keeps the icon sharp on scaled
    // screens.
    m_icon->setPixmap(MaterialIcons::pixmap(done ? u"cloud_done"_s : u"cloud_upload"_s, color, 22,
                                            devicePixelRatioF()));
    m_titleText = m_takeTitle ? *m_takeTitle : upload_rows::title(m_job);
    elideTitle();
    // At most one of the two buttons shows: Pause while uploading, Resume after a pause or a
    // failure, and neither in other states.
    m_pause->setVisible(m_job.state == UploadJobState::uploading);
    m_resume->setVisible(m_job.state == UploadJobState::paused || m_job.state == UploadJobState::failed);
    m_close->setToolTip(done ? u"Dismiss"_s : u"Cancel upload"_s);
    m_bar->set(upload_rows::barValue(m_job), color);
    m_status->setText(upload_rows::statusLine(m_job, m_takeStatus, m_videoStatus));
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, AppTheme::withOpacity(theme.colors.onSurface, 0.7));
    m_status->setPalette(statusPalette);
}

// This and barColor() need the full definition of UploadRowBar, which is in this file, so they
// cannot be inline in a header that only declares the class.
double UploadProgressRow::barValue() const
{
    return m_bar->value();
}

QColor UploadProgressRow::barColor() const
{
    return m_bar->color();
}

void UploadProgressRow::elideTitle()
{
    // The text is cut from the full m_titleText, not from what the label shows, so a row that
    // grows wider gets its lost letters back.
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, qMax(0, m_title->width())));
}

void UploadProgressRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The space for the title changes with the row, so it has to be cut again.
    elideTitle();
}

// Paints the rounded card behind the children, which Qt draws after their parent.
void UploadProgressRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::of(this).colors.surface);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void UploadProgressRow::onClose()
{
    if (!m_manager) {
        return;
    }
    // A finished upload is removed without a question; in any other state closing means
    // cancelling, which is confirmed first.
    if (m_job.state == UploadJobState::done) {
        detachTask(m_manager->dismiss(m_job.id), this, u"[UploadProgressRow] dismiss failed: "_s);
        return;
    }
    detachTask(confirmCancel(m_job.id, upload_rows::cancelMessage(m_job, m_titleText)), this,
               u"[UploadProgressRow] cancel failed: "_s);
}

// The id and message are taken by value because they must last while the dialog is open, during
// which setJob() may replace m_job.
QCoro::Task<void> UploadProgressRow::confirmCancel(QString jobId, QString message)
{
    // The row and the manager can both go away while the dialog waits, so they are held by
    // pointers that turn null. After the wait only locals are used, no members.
    QPointer<UploadProgressRow> self(this);
    QPointer<FilmUploadManager> manager = m_manager;
    auto* dialog = new AppDialog(u"Cancel upload?"_s, message);
    dialog->setObjectName(u"upload-cancel-dialog"_s);
    dialog->setCancelText(u"Keep"_s);
    dialog->setActionText(u"Cancel upload"_s);
    dialog->setDestructive(true);
    const QVariant answer = co_await dialog->open(this);
    // An empty answer converts to false and so counts as keeping the upload. If the row has gone
    // by then, nothing is cancelled either.
    if (!self || !manager || !answer.toBool()) {
        co_return;
    }
    co_await manager->cancel(jobId);
}
