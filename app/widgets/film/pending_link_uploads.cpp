/*
 * Shows the controller's waiting films as a panel that is rebuilt whole each time the controller
 * signals a change. The panel keeps no copy of the list: refresh() reads it from the controller,
 * and the buttons send back just a film's id. A row therefore changes or goes only when the next
 * signal arrives, not on the click itself.
 */
#include "pending_link_uploads.h"

#include <app/controllers/film/pending_link_uploads_controller.h>
#include <app/models/film/film_add_texts.h>
#include <app/models/film/film_status_rgb.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPendingPanelRadius = 12;

} // namespace

PendingLinkUploads::PendingLinkUploads(PendingLinkUploadsController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"pending-link-uploads"_s);
    // Parenting the controller to the panel ties its lifetime to the panel's, so m_controller
    // stays valid for the slots and button handlers below.
    m_controller->setParent(this);
    bindScreenMessages(this, m_controller);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 6);
    column->setSpacing(2);
    m_heading = new QLabel(this);
    m_heading->setObjectName(u"pending-uploads-heading"_s);
    QFont bold = AppTheme::of(this).text.bodyMedium;
    bold.setBold(true);
    m_heading->setFont(bold);
    column->addWidget(m_heading);
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    // Hidden until refresh() finds at least one film, so no empty panel shows while the list
    // loads.
    hide();
    // Connected before start(), so that a change signalled during start() is not missed.
    connect(m_controller, &PendingLinkUploadsController::filmsChanged, this, &PendingLinkUploads::refresh);
    m_controller->start();
}

void PendingLinkUploads::refresh()
{
    // takeAt() removes only the layout item; the row widget is still a child of the panel and must
    // be deleted as well. Deleting a row takes its labels and buttons with it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& films = m_controller->films();
    // No list yet and an empty list are treated alike. The old rows are already gone by now, so
    // the panel holds nothing stale when it is shown again.
    if (!films || films->isEmpty()) {
        hide();
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    m_heading->setText(film_add_texts::pendingHeading(films->size()));
    for (const FilmVideo& film : *films) {
        auto* row = new QWidget(this);
        row->setObjectName(u"pending-upload-"_s + film.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        // Just two looks: a ready film gets the green movie icon, and any other status the amber
        // hourglass. The exact status is left to the detail line.
        const bool ready = film.status == FilmVideoStatus::ready;
        auto* icon = new QLabel(row);
        icon->setPixmap(MaterialIcons::pixmap(ready ? u"movie"_s : u"hourglass_empty"_s,
                                              QColor::fromRgb(ready ? film_status_rgb::kGreen : film_status_rgb::kAmber),
                                              20));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* name = new QLabel(film_add_texts::filmName(film), row);
        name->setObjectName(u"pending-upload-name-"_s + film.id);
        texts->addWidget(name);
        auto* detail = new QLabel(film_add_texts::pendingLine(film), row);
        detail->setObjectName(u"pending-upload-line-"_s + film.id);
        detail->setFont(theme.text.bodySmall);
        QPalette palette = detail->palette();
        palette.setColor(QPalette::WindowText, AppTheme::withOpacity(theme.colors.onSurface, 0.65));
        detail->setPalette(palette);
        texts->addWidget(detail);
        // The texts take all the spare width, which keeps the buttons at the right edge of every
        // row.
        line->addLayout(texts, 1);
        auto* file = new AppButton(u"File under game"_s, AppButton::Variant::text, row);
        file->setObjectName(u"pending-upload-file-"_s + film.id);
        line->addWidget(file);
        auto* remove = new AppIconButton(u"delete_outline"_s, u"Delete"_s, row);
        remove->setObjectName(u"pending-upload-delete-"_s + film.id);
        line->addWidget(remove);
        // Copied because the click handlers run long after the loop's film reference has ended,
        // when the list itself may have been replaced.
        const QString id = film.id;
        connect(file, &QAbstractButton::clicked, this, [this, id] {
            detachViewTask(this, m_controller->assign(id), u"Couldn't file it: "_s);
        });
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            detachViewTask(this, m_controller->remove(id), u"Couldn't delete: "_s);
        });
        m_rows->addWidget(row);
    }
    show();
}

// The panel paints its own background, without a pen, so the corners outside the rounding keep
// what lies behind them.
void PendingLinkUploads::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::of(this).colors.surface);
    painter.drawRoundedRect(rect(), kPendingPanelRadius, kPendingPanelRadius);
}
