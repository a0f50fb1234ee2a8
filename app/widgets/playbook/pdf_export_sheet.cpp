/*
 * Lets the user name a playbook, tick folders and build a PDF, then passes the PDF on to printing.
 * The controller holds the state: widgets write to it through signals, and its changed signal runs
 * refresh(), which copies the state back into the widgets. Folder rows are rebuilt just when their
 * contents differ; otherwise the ticks alone are updated. A successful generate() finishes the
 * sheet with the request, which showPdfExportModal awaits and sends to the print service.
 */
#include "pdf_export_sheet.h"

#include <app/controllers/playbook/pdf_export_controller.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/services/firebase_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/shared_print_service.h>
#include <app/widgets/view_task.h>

#include <platform/cloud_app.h>
#include <platform/log.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

PdfExportSheet::PdfExportSheet(PdfExportController* controller, QWidget* parent)
    : BottomSheet(nullptr, parent), m_controller(controller)
{
    setObjectName(u"pdfExportSheet"_s);
    // The sheet takes ownership, so the controller lives as long as the widgets that call it and
    // is destroyed with them.
    controller->setParent(this);
    const AppTheme& theme = AppTheme::of(this);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(12);

    auto* title = new QLabel(u"Export Playbook"_s);
    QFont titleFont = theme.text.titleLarge;
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    m_name = new AppTextField(u"Playbook Name"_s);
    m_name->setObjectName(u"pdfExportName"_s);
    // Set before textChanged is connected below, so filling the field does not write the name back
    // to the controller.
    m_name->setText(controller->name());
    column->addWidget(m_name);

    m_empty = new QLabel(u"No folders found."_s);
    m_empty->setObjectName(u"pdfExportNoFolders"_s);
    column->addWidget(m_empty);

    m_foldersHeader = new QWidget();
    auto* headerRow = new QHBoxLayout(m_foldersHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* foldersLabel = new QLabel(u"Folders"_s);
    QFont headerFont = theme.text.titleMedium;
    headerFont.setBold(true);
    foldersLabel->setFont(headerFont);
    m_toggleAll = new AppButton(QString(), AppButton::Variant::text);
    m_toggleAll->setObjectName(u"pdfExportToggleAll"_s);
    headerRow->addWidget(foldersLabel, 1);
    headerRow->addWidget(m_toggleAll);
    column->addWidget(m_foldersHeader);

    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget();
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the list's background fill on.
    m_list->setAutoFillBackground(false);
    m_listFrame = scroll;
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new AppButton(u"Cancel"_s, AppButton::Variant::text);
    m_cancel->setObjectName(u"pdfExportCancel"_s);
    m_generate = new AppButton(u"Generate PDF"_s, AppButton::Variant::filled);
    m_generate->setObjectName(u"pdfExportGenerate"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_generate);
    column->addLayout(buttons);
    setContent(content);

    connect(m_name, &AppTextField::textChanged, controller, &PdfExportController::setName);
    connect(m_toggleAll, &QAbstractButton::clicked, controller, &PdfExportController::toggleAll);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(m_generate, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, generate(), QString::fromLatin1(PdfExportController::kGenerateFailed));
    });
    connect(controller, &PdfExportController::changed, this, &PdfExportSheet::refresh);
    bindScreenMessages(this, controller);
    // The changed signal reports later changes only, so the first fill is done by hand.
    refresh();
}

void PdfExportSheet::showEvent(QShowEvent* event)
{
    BottomSheet::showEvent(event);
    // A widget can get several show events in its life. The flag limits the select-all to the
    // first, so a later show does not tick folders again that the user has unticked.
    if (!m_selectedOnce) {
        m_selectedOnce = true;
        // Every folder is ticked once the sheet has shown its first frame.
        QTimer::singleShot(0, m_controller, &PdfExportController::selectAllFolders);
    }
}

QList<AppCheckbox*> PdfExportSheet::folderRows() const
{
    return m_rows;
}

void PdfExportSheet::rebuildRows()
{
    // The parent of each box is the line that also holds its count label, so both go together.
    // Hiding takes the line out of the layout at once, which keeps it out of the height measured
    // in refresh(). deleteLater keeps the box alive until control is back in the event loop, in
    // case the rebuild was reached from that box's own signal.
    for (AppCheckbox* row : std::as_const(m_rows)) {
        row->parentWidget()->hide();
        row->parentWidget()->deleteLater();
    }
    m_rows.clear();
    m_counts.clear();
    m_rowKeys.clear();
    for (const PlayGroup& folder : m_controller->folders()) {
        const int count = m_controller->playCount(folder);
        // The key joins id, name and count with newlines: id "a", name "Red" and 3 plays give "a",
        // "Red" and "3" on three lines. refresh() builds its keys the same way, and both must
        // change together, or each refresh would rebuild all rows.
        m_rowKeys.append(folder.id + u'\n' + folder.name + u'\n' + QString::number(count));
        auto* line = new QWidget(m_list);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* box = new AppCheckbox(folder.name, line);
        box->setObjectName(u"pdfExportFolder_"_s + folder.id);
        auto* countLabel = new QLabel(PdfExportController::playCountText(count), line);
        row->addWidget(box, 1);
        row->addWidget(countLabel);
        const QString id = folder.id;
        connect(box, &QAbstractButton::toggled, m_controller,
                [controller = m_controller, id](bool checked) { controller->setFolderSelected(id, checked); });
        m_listColumn->addWidget(line);
        m_rows.append(box);
        m_counts.insert(folder.id, countLabel);
    }
}

void PdfExportSheet::refresh()
{
    const QList<PlayGroup> folders = m_controller->folders();
    QStringList keys;
    for (const PlayGroup& folder : folders) {
        keys.append(folder.id + u'\n' + folder.name + u'\n' + QString::number(m_controller->playCount(folder)));
    }
    // A changed id, name, count or order makes the keys differ and rebuilds the rows. A mere
    // change of selection does not, so the boxes survive being clicked.
    if (keys != m_rowKeys) {
        rebuildRows();
    }
    for (qsizetype i = 0; i < m_rows.size() && i < folders.size(); ++i) {
        // Without the blocker, setting a tick from the controller's state would emit toggled and
        // call setFolderSelected again from within the refresh.
        const QSignalBlocker quiet(m_rows.at(i));
        m_rows.at(i)->setChecked(m_controller->isSelected(folders.at(i).id));
    }
    const bool any = !folders.isEmpty();
    m_empty->setVisible(!any);
    m_foldersHeader->setVisible(any);
    m_listFrame->setVisible(any);
    m_toggleAll->setText(m_controller->toggleAllText());
    m_cancel->setEnabled(m_controller->canCancel());
    m_generate->setBusy(m_controller->isGenerating());
    m_generate->setEnabled(m_controller->canGenerate());
    // The list is as tall as its rows, up to its maximum (it scrolls beyond).
    m_listFrame->setFixedHeight(std::min(kFolderListMaxHeight, m_list->sizeHint().height()));
    // The list's fixed height may just have changed, and with it the size the sheet asks of its
    // parent.
    updateGeometry();
}

QCoro::Task<void> PdfExportSheet::generate()
{
    // The sheet can be deleted while the PDF is being built, so it is watched by a QPointer and
    // tested before any member is used again.
    const QPointer<PdfExportSheet> self(this);
    const std::optional<PdfExportRequest> request = co_await m_controller->generate();
    // Without a request the sheet stays open, so the user can try again or cancel.
    if (!self || !request) {
        co_return;
    }
    // The sheet closes before the print dialog opens.
    finish(QVariant::fromValue(*request));
}

QCoro::Task<void> showPdfExportModal(QWidget* context, bool isTackle)
{
    PlayProvider* plays = ProviderRegistry::lookup<PlayProvider>(context);
    // Held in a QPointer because the service has to outlast the sheet to be usable; it is tested
    // again after the wait.
    QPointer<SharedPrintService> print = ProviderRegistry::lookup<SharedPrintService>(context);
    if (plays == nullptr || print == nullptr) {
        co_return;
    }
    PdfExportController::Dependencies dependencies;
    // The footer's address is the deployment's, known to the signed-in service (the window makes
    // AuthProvider before any playbook screen).
    ProviderRegistry* registry = ProviderRegistry::of(context);
    // If there is no registry, AuthProvider or cloud app, the footer address keeps its default and
    // the export goes on without it.
    if (registry != nullptr && registry->has<AuthProvider>()) {
        if (const platform::CloudApp* cloud = registry->get<AuthProvider>()->service().cloudApp()) {
            dependencies.footerSiteAddress = cloud->settings().footerSiteAddress;
        }
    }
    dependencies.log = [](const QString& line) { platform::logLine(line); };
    auto* controller = new PdfExportController(plays->library(isTackle ? AppMode::tackle : AppMode::flag), isTackle,
                                               std::move(dependencies));
    // From here the sheet owns the controller, which was created without a parent.
    auto* sheet = new PdfExportSheet(controller);
    const QVariant result = co_await sheet->open(context);
    // A sheet that ended without a generated PDF yields a value that is no PdfExportRequest, and
    // nothing is printed.
    if (!result.canConvert<PdfExportRequest>() || !print) {
        co_return;
    }
    // This copy lives in the coroutine's frame, so the bytes remain available while printing is
    // awaited.
    const PdfExportRequest request = result.value<PdfExportRequest>();
    co_await print->service().printPdf(request.jobName, request.bytes);
}
