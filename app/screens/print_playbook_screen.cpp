/*
 * Builds the wristband print screen and keeps its widgets in step with one
 * PrintPlaybookController. The constructor only lays the widgets out; attach(), run on show, looks
 * up the providers, makes the controller and connects the two sides. From then on control runs in
 * a circle: a widget's signal calls a controller command, and the controller's changed and
 * previewChanged signals run refresh() and refreshPreview(), which copy its state back into the
 * widgets. The chips and the slider are set with their signals blocked, so that copying does not
 * come round as a new command.
 */
#include "print_playbook_screen.h"

#include <app/controllers/playbook/print_picker_model.h>
#include <app/controllers/playbook/print_playbook_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/playbook/wristband_picker_view.h>
#include <app/widgets/preview_page_view.h>
#include <app/widgets/shared_print_service.h>
#include <app/widgets/view_task.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Both texts go to detachViewTask beside the task they speak for: this one with the stored options
// and the size dialog, the next with the export.
const QString kPrintScreenFailed = u"Couldn't open the print options: "_s;
const QString kPrintExportFailed = u"Export failed: "_s;

} // namespace

// Needs no provider, so the screen can be built before it has its place in the window. The size,
// count and export texts stay empty until the first refresh().
PrintPlaybookScreen::PrintPlaybookScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"PrintPlaybookScreen"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    // Header: back and the three options.
    auto* header = new QHBoxLayout();
    m_back = new AppIconButton(u"arrow_back"_s, u"Back"_s);
    m_back->setObjectName(u"printBack"_s);
    header->addWidget(m_back);
    m_names = new AppChip(u"Name"_s, AppChip::Variant::filter);
    m_numbers = new AppChip(u"Number"_s, AppChip::Variant::filter);
    m_highlight = new AppChip(u"Highlight Tags"_s, AppChip::Variant::filter);
    // The chips must be checkable: attach() binds to toggled, which a plain button does not send.
    for (AppChip* chip : {m_names, m_numbers, m_highlight}) {
        chip->setCheckable(true);
        header->addWidget(chip);
    }
    header->addStretch(1);
    column->addLayout(header);

    // Preview: the sheet's pages, a spinner while they are built, or the error.
    m_preview = new QStackedWidget();
    m_preview->setObjectName(u"printPreview"_s);
    auto* pagesScroll = new QScrollArea();
    pagesScroll->setWidgetResizable(true);
    pagesScroll->setFrameShape(QFrame::NoFrame);
    m_pages = new QWidget();
    m_pages->setObjectName(u"printPreviewPages"_s);
    m_pagesColumn = new QVBoxLayout(m_pages);
    m_pagesColumn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pagesColumn->setSpacing(12);
    pagesScroll->setWidget(m_pages);
    auto* spinnerPage = new QWidget();
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new CircularProgressIndicator(32, 3.0);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_previewError = new QLabel();
    m_previewError->setObjectName(u"printPreviewError"_s);
    m_previewError->setAlignment(Qt::AlignCenter);
    m_previewError->setWordWrap(true);
    // The order of adding fixes the page numbers that refreshPreview() uses: 0 the pages, 1 the
    // spinner, 2 the error.
    m_preview->addWidget(pagesScroll);
    m_preview->addWidget(spinnerPage);
    m_preview->addWidget(m_previewError);
    // The preview and the picker share the height left by the other rows 55 to 45, as far as their
    // minimum sizes allow: of 600 pixels, about 330 and 270.
    column->addWidget(m_preview, 55);

    // Size row.
    auto* sizeRow = new QHBoxLayout();
    sizeRow->addWidget(new QLabel(u"Size"_s));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(u"printSizeSlider"_s);
    // Setting the range lifts the slider from 0 to 25. Nothing is connected to it yet, so that
    // change does not reach the controller's size.
    m_slider->setRange(25, 100);
    m_slider->setSingleStep(1);
    sizeRow->addWidget(m_slider, 1);
    m_sizeButton = new AppButton(QString(), AppButton::Variant::text);
    m_sizeButton->setObjectName(u"printSizeValue"_s);
    sizeRow->addWidget(m_sizeButton);
    column->addLayout(sizeRow);

    // Picker: search row, tag row, count row, cards.
    auto* picker = new QWidget();
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(6);
    m_searchRow = new QStackedWidget();
    auto* closedSearch = new QWidget();
    auto* closedRow = new QHBoxLayout(closedSearch);
    closedRow->setContentsMargins(0, 0, 0, 0);
    closedRow->addStretch(1);
    m_openSearch = new AppIconButton(u"search"_s, u"Search plays"_s);
    m_openSearch->setObjectName(u"printSearch"_s);
    closedRow->addWidget(m_openSearch);
    auto* openedSearch = new QWidget();
    auto* openRow = new QHBoxLayout(openedSearch);
    openRow->setContentsMargins(0, 0, 0, 0);
    m_closeSearch = new AppIconButton(u"close"_s, u"Close search"_s);
    m_closeSearch->setObjectName(u"printSearchClose"_s);
    m_searchField = new AppTextField();
    m_searchField->setObjectName(u"printSearchField"_s);
    m_searchField->setHint(u"Search plays..."_s);
    m_clearSearch = new AppIconButton(u"clear"_s, u"Clear"_s);
    m_clearSearch->setObjectName(u"printSearchClear"_s);
    openRow->addWidget(m_closeSearch);
    openRow->addWidget(m_searchField, 1);
    openRow->addWidget(m_clearSearch);
    // Page 0 is the closed search and page 1 the open one; refresh() picks them by these numbers.
    m_searchRow->addWidget(closedSearch);
    m_searchRow->addWidget(openedSearch);
    // Held at the field's height, so that opening the search does not push the rows below it down.
    m_searchRow->setFixedHeight(m_searchField->sizeHint().height());
    pickerColumn->addWidget(m_searchRow);

    m_tagRow = new QWidget();
    m_tagChips = new QHBoxLayout(m_tagRow);
    m_tagChips->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the row: chips are inserted in front of it, and
    // rebuildTagChips() relies on that when it clears and walks them.
    m_tagChips->addStretch(1);
    auto* tagScroll = new QScrollArea();
    tagScroll->setObjectName(u"printTagRow"_s);
    tagScroll->setWidgetResizable(true);
    tagScroll->setFrameShape(QFrame::NoFrame);
    tagScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagScroll->setWidget(m_tagRow);
    tagScroll->setFixedHeight(44);
    pickerColumn->addWidget(tagScroll);

    auto* countRow = new QHBoxLayout();
    m_count = new QLabel();
    m_count->setObjectName(u"printCount"_s);
    m_selectAll = new AppButton(u"Select all"_s, AppButton::Variant::text);
    m_selectAll->setObjectName(u"printSelectAll"_s);
    m_deselectAll = new AppButton(u"Deselect all"_s, AppButton::Variant::text);
    m_deselectAll->setObjectName(u"printDeselectAll"_s);
    countRow->addWidget(m_count, 1);
    countRow->addWidget(m_selectAll);
    countRow->addWidget(m_deselectAll);
    pickerColumn->addLayout(countRow);

    m_body = new QStackedWidget();
    m_empty = new QLabel();
    m_empty->setObjectName(u"printPickerEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_picker = new WristbandPickerView();
    m_picker->setObjectName(u"printPickerGrid"_s);
    // Page 0 is the empty text and page 1 the cards, as refreshPickerBody() expects.
    m_body->addWidget(m_empty);
    m_body->addWidget(m_picker);
    pickerColumn->addWidget(m_body, 1);
    column->addWidget(picker, 45);

    m_export = new AppButton(QString(), AppButton::Variant::filled);
    m_export->setObjectName(u"printExport"_s);
    m_export->setIconName(u"share"_s);
    column->addWidget(m_export);

}

// The widgets and the controller are children of the screen, so Qt deletes them with it.
PrintPlaybookScreen::~PrintPlaybookScreen() = default;

// Called on every show but takes effect once. If a provider is not found, the controller stays
// null, nothing is connected, and the next show tries again.
void PrintPlaybookScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    PlayProvider* plays = ProviderRegistry::lookup<PlayProvider>(this);
    SettingsProvider* settings = ProviderRegistry::lookup<SettingsProvider>(this);
    SharedPrintService* print = ProviderRegistry::lookup<SharedPrintService>(this);
    if (plays == nullptr || settings == nullptr || print == nullptr) {
        return;
    }
    // Works on the flag half of the library only. The screen is the controller's parent and so
    // owns it.
    m_controller = new PrintPlaybookController(plays->library(AppMode::flag), settings->preferences(), print->service(), this);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pop();
        }
    });
    connect(m_names, &QAbstractButton::toggled, m_controller, &PrintPlaybookController::setShowNames);
    connect(m_numbers, &QAbstractButton::toggled, m_controller, &PrintPlaybookController::setShowNumbers);
    connect(m_highlight, &QAbstractButton::toggled, m_controller, &PrintPlaybookController::setHighlightTag);
    // The slider holds whole percents while the size may have a fraction. A value equal to the
    // rounded size is not written back: with a size of 62.4, a slider at 62 leaves the 62.4 as it
    // is.
    connect(m_slider, &QSlider::valueChanged, m_controller, [this](int value) {
        if (value != static_cast<int>(std::lround(m_controller->size()))) {
            m_controller->setSize(value);
        }
    });
    connect(m_sizeButton, &QAbstractButton::clicked, this, &PrintPlaybookScreen::openSizeDialog);
    connect(m_openSearch, &QAbstractButton::clicked, this, [this] {
        // The search is opened before the focus is set, because the field lies on the page of the
        // row that shows only while the search is open.
        m_controller->openSearch();
        m_searchField->lineEdit()->setFocus();
    });
    connect(m_closeSearch, &QAbstractButton::clicked, m_controller, &PrintPlaybookController::closeSearch);
    connect(m_clearSearch, &QAbstractButton::clicked, m_controller, [this] { m_controller->setSearchText(QString()); });
    connect(m_searchField, &AppTextField::textChanged, m_controller, &PrintPlaybookController::setSearchText);
    m_picker->setPickerModel(m_controller->pickerModel());
    connect(m_picker, &WristbandPickerView::toggleRequested, m_controller, &PrintPlaybookController::togglePlayAt);
    connect(m_selectAll, &QAbstractButton::clicked, m_controller, &PrintPlaybookController::selectAll);
    connect(m_deselectAll, &QAbstractButton::clicked, m_controller, &PrintPlaybookController::deselectAll);
    connect(m_export, &QAbstractButton::clicked, this, [this] { detachViewTask(this, m_controller->exportSheet(), kPrintExportFailed); });
    // The controller's signals are bound after the commands, and both refreshes are then run by
    // hand, since whatever the controller already holds was not announced to this screen.
    connect(m_controller, &PrintPlaybookController::changed, this, &PrintPlaybookScreen::refresh);
    connect(m_controller, &PrintPlaybookController::previewChanged, this, &PrintPlaybookScreen::refreshPreview);
    bindScreenMessages(this, m_controller);
    refresh();
    refreshPreview();
}


void PrintPlaybookScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    // A screen can be shown many times, but the options are read once. The flag is set before the
    // timer is queued, so a second show before it fires queues no second read; without a
    // controller the flag stays false for a later show.
    if (m_controller != nullptr && !m_optionsRead) {
        m_optionsRead = true;
        // The stored options are read after the first frame and applied in one update.
        QTimer::singleShot(0, this, [this] { detachViewTask(this, m_controller->loadOptions(), kPrintScreenFailed); });
    }
}

// Asks for a size in a dialog and hands the typed text to the controller's applyTypedSize(). The
// text is not parsed or checked against the range here. Does nothing before attach() has made the
// controller.
void PrintPlaybookScreen::openSizeDialog()
{
    if (m_controller == nullptr) {
        return;
    }
    auto* dialog = new AppDialog(u"Set Size %"_s);
    dialog->setObjectName(u"printSizeDialog"_s);
    dialog->setActionText(u"Set"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"printSizeField"_s);
    field->setHint(u"25 \u2013 100"_s);
    // Starts from the rounded size, so 62.4 is offered as 62.
    field->setText(QString::number(std::lround(m_controller->size())));
    field->setFieldInputHints(Qt::ImhFormattedNumbersOnly);
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    row->addWidget(new QLabel(u"%"_s));
    dialog->setContent(content);
    // The answer comes after this method has returned, when the controller or the field may be
    // gone. Guarded pointers turn null then, and the lambdas below test them before use.
    QPointer<PrintPlaybookController> controller = m_controller;
    QPointer<AppTextField> typed = field;
    dialog->setResultProvider([typed] { return QVariant(typed ? typed->text() : QString()); });
    connect(field, &AppTextField::submitted, dialog, &AppDialog::accept);
    // This coroutine outlives the lambda object, which ends with this method. It therefore
    // captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine's own frame.
    const auto ask = [](QWidget* context, AppDialog* sizeDialog, QPointer<PrintPlaybookController> target,
                        QPointer<AppTextField> input) -> QCoro::Task<void> {
        const QVariant answer = co_await sizeDialog->open(context);
        // An answer that is not a string leaves the size unchanged.
        if (target && answer.typeId() == QMetaType::QString) {
            target->applyTypedSize(answer.toString());
        }
        Q_UNUSED(input);
    };
    detachViewTask(this, ask(this, dialog, controller, typed), kPrintScreenFailed);
    // A QCoro task runs at once up to its first suspension, so the dialog's open() has been called
    // before the field takes the focus.
    field->lineEdit()->setFocus();
}

// Copies the controller's whole state, except the preview, into the widgets. It may run after any
// change, so each step must be harmless when nothing differs. The controller must exist.
void PrintPlaybookScreen::refresh()
{
    for (const auto& [chip, on] : {std::pair{m_names, m_controller->showNames()}, std::pair{m_numbers, m_controller->showNumbers()},
                                   std::pair{m_highlight, m_controller->highlightTag()}}) {
        const QSignalBlocker quiet(chip);
        chip->setChecked(on);
        // A filter chip's width follows its tick, which the blocked signal would have told it.
        chip->updateGeometry();
    }
    {
        // Without the blocker, moving the slider here would send valueChanged back into the
        // controller during its own update.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(static_cast<int>(std::lround(m_controller->size())));
    }
    m_sizeButton->setText(m_controller->sizeText());
    m_searchRow->setCurrentIndex(m_controller->isSearchOpen() ? 1 : 0);
    // Equal texts are left alone, because setting a line edit's text moves its cursor to the end,
    // which would disturb someone typing in the middle of a word.
    if (m_searchField->text() != m_controller->searchText()) {
        m_searchField->setText(m_controller->searchText());
    }
    m_clearSearch->setVisible(!m_controller->searchText().isEmpty());
    rebuildTagChips();
    m_count->setText(m_controller->countText());
    refreshPickerBody();
    const bool exporting = m_controller->isExporting();
    m_export->setText(m_controller->exportLabel());
    m_export->setBusy(exporting);
    m_export->setEnabled(m_controller->canExport());
}

// Works in two steps: the chips are made anew only when the list of names has changed, and their
// ticks are then set from the controller on every call.
void PrintPlaybookScreen::rebuildTagChips()
{
    const QStringList names = m_controller->tagNames();
    // The parent of the row is the scroll area's viewport, and the viewport's parent is the scroll
    // area itself. Hiding that one removes the whole strip when there are no tags.
    m_tagRow->parentWidget()->parentWidget()->setVisible(!names.isEmpty());
    // Keeping the chips while the names are the same means that clicking a chip does not replace
    // it under the pointer.
    if (names != m_tagNames) {
        m_tagNames = names;
        // Stops at one item, the trailing stretch: with three chips the count is 4, and three
        // items are taken.
        while (m_tagChips->count() > 1) {
            QLayoutItem* item = m_tagChips->takeAt(0);
            if (QWidget* widget = item->widget()) {
                // deleteLater() leaves the chip alive until control is back in the event loop, in
                // case one of its own signals led here. Hiding it keeps it from being painted over
                // the new chips meanwhile.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* chip = new AppChip(names.at(i), AppChip::Variant::filter);
            chip->setObjectName(u"printTag_"_s + names.at(i));
            chip->setCheckable(true);
            const QString name = names.at(i);
            connect(chip, &QAbstractButton::toggled, m_controller, [this, name](bool on) { m_controller->setTagFiltered(name, on); });
            // Index i puts the chip behind the earlier ones and still in front of the stretch.
            m_tagChips->insertWidget(static_cast<int>(i), chip);
        }
    }
    // The bound leaves out the stretch, which has no widget. A chip's text is its tag's name and
    // serves as the key to the controller.
    for (int i = 0; i + 1 < m_tagChips->count(); ++i) {
        if (auto* chip = qobject_cast<AppChip*>(m_tagChips->itemAt(i)->widget())) {
            const QSignalBlocker quiet(chip);
            chip->setChecked(m_controller->isTagFiltered(chip->text()));
            chip->updateGeometry();
        }
    }
}

void PrintPlaybookScreen::refreshPickerBody()
{
    // The cards follow the controller's picker model; here only the empty texts.
    const bool noCards = m_controller->pickerModel()->rowCount() == 0;
    if (noCards) {
        // Tells an empty playbook from a search or tag filter that leaves nothing over. The text
        // is set only when it is about to show.
        m_empty->setText(m_controller->sourcePlays().isEmpty() ? u"No plays yet"_s : u"No plays match"_s);
    }
    m_body->setCurrentIndex(noCards ? 0 : 1);
}

// Shows one of three states, tested in order: building wins over an error, and an error over
// pages. In the first two the old page views stay in their hidden layout until a finished preview
// replaces them.
void PrintPlaybookScreen::refreshPreview()
{
    const PrintPlaybookController::Preview& preview = m_controller->preview();
    if (preview.building) {
        m_preview->setCurrentIndex(1);
        return;
    }
    if (!preview.error.isEmpty()) {
        m_previewError->setText(preview.error);
        m_preview->setCurrentIndex(2);
        return;
    }
    // takeAt(0) returns null once the column is empty, which ends the loop. Taking an item does
    // not delete its widget, so both are disposed of here.
    while (QLayoutItem* item = m_pagesColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Each page renders itself when it is first painted: the ones scrolled to, at the shown size.
    for (int page = 0; page < preview.pageCount(); ++page) {
        auto* view = new PreviewPageView(preview.document, page, PrintPlaybookController::kPreviewScale);
        view->setObjectName(u"printPreviewPage"_s);
        m_pagesColumn->addWidget(view, 0, Qt::AlignHCenter);
    }
    m_preview->setCurrentIndex(0);
}
