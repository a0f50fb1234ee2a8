/*
 * Holds the print screen's options, filters and selection, and makes the wristband sheet from them
 * for the preview and for the export. A change of an option, the size or the selection schedules a
 * preview, while a change of the search or the tag filter only brings the picker up to date.
 * Preview and export call the same sheet maker with the same fonts and options. Their coroutines
 * keep what they need in locals and check that the controller still exists before they write its
 * state after a wait.
 */
#include "print_playbook_controller.h"

#include <app/controllers/playbook/print_picker_model.h>
#include <app/controllers/playbook/sheet_preview_document.h>
#include <app/models/wristband_picker.h>
#include <app/providers/mode_playbook.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/services/preview_document.h>
#include <app/services/print_service.h>

#include <platform/preferences/preferences_store.h>

#include <QTimer>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

const QString kPrintOptionSaveFailed = u"Couldn't save: "_s;
const QString kPreviewFailed = u"Couldn't show the preview: "_s;

QString printFailureText(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// The stored option, or nothing when it is absent, unreadable or of another type.
QCoro::Task<std::optional<platform::PreferenceValue>> readOption(platform::PreferencesStore& preferences, QString key)
{
    try {
        std::optional<platform::PreferenceValue> value = co_await preferences.value(std::move(key));
        co_return value;
    } catch (const std::exception&) {
        // A failed read counts as an absent option, so one unreadable key does not keep the others
        // from being applied.
        co_return std::nullopt;
    }
}

std::optional<bool> asBool(const std::optional<platform::PreferenceValue>& value)
{
    if (value) {
        if (const bool* flag = std::get_if<bool>(&*value)) {
            return *flag;
        }
    }
    return std::nullopt;
}

// Takes a whole number as well as a real one, so a size stored as 80 is read as 80.0; other types
// give nothing.
std::optional<double> asReal(const std::optional<platform::PreferenceValue>& value)
{
    if (value) {
        if (const double* real = std::get_if<double>(&*value)) {
            return *real;
        }
        if (const qint64* whole = std::get_if<qint64>(&*value)) {
            return static_cast<double>(*whole);
        }
    }
    return std::nullopt;
}

} // namespace

// The preferences and the print service are kept as plain references, so both must outlive the
// controller; the library is guarded and may go first.
PrintPlaybookController::PrintPlaybookController(ModePlaybook& flagLibrary, platform::PreferencesStore& preferences,
                                                 PrintService& print, QObject* parent)
    : ScreenController(parent), m_library(&flagLibrary), m_preferences(preferences), m_print(print)
{
    m_picker = new PrintPickerModel(this);
    connect(&flagLibrary, &ModePlaybook::changed, this, [this] {
        syncPicker();
        emit changed();
    });
    syncPicker();
    // The build starts from the event loop, after the constructor has returned, so a sheet maker
    // set right after construction already serves the first preview.
    schedulePreview();
}

PrintPlaybookController::~PrintPlaybookController() = default;

QCoro::Task<void> PrintPlaybookController::loadOptions()
{
    const QPointer<PrintPlaybookController> alive(this);
    // A local reference lets the later reads go on without touching the controller, which may be
    // destroyed while one of them waits.
    platform::PreferencesStore& preferences = m_preferences;
    const QString namesKey = QString::fromLatin1(kShowNamesKey);
    const QString numbersKey = QString::fromLatin1(kShowNumbersKey);
    const QString highlightKey = QString::fromLatin1(kHighlightTagKey);
    const QString scaleKey = QString::fromLatin1(kScalePercentKey);
    const std::optional<platform::PreferenceValue> names = co_await readOption(preferences, namesKey);
    const std::optional<platform::PreferenceValue> numbers = co_await readOption(preferences, numbersKey);
    const std::optional<platform::PreferenceValue> highlight = co_await readOption(preferences, highlightKey);
    const std::optional<platform::PreferenceValue> scale = co_await readOption(preferences, scaleKey);
    // One check after the four reads is enough, since no member is used between them.
    if (!alive) {
        co_return;
    }
    m_showNames = asBool(names).value_or(true);
    m_showNumbers = asBool(numbers).value_or(true);
    m_highlightTag = asBool(highlight).value_or(true);
    m_size = wristband_picker::storedSize(asReal(scale));
    emit changed();
    schedulePreview();
}

QString PrintPlaybookController::sizeText() const
{
    // Rounds for display only: a size of 87.5 reads "88%" and m_size keeps its value.
    return QString::number(std::lround(m_size)) + u"%"_s;
}

void PrintPlaybookController::storeOption(const char* key, bool value)
{
    // The write is not awaited: the screen and the preview follow the new value at once, and it
    // stays in memory even when storing it fails.
    detach(m_preferences.setValue(QString::fromLatin1(key), platform::PreferenceValue(value)), kPrintOptionSaveFailed);
    emit changed();
    schedulePreview();
}

void PrintPlaybookController::setShowNames(bool on)
{
    m_showNames = on;
    storeOption(kShowNamesKey, on);
}

void PrintPlaybookController::setShowNumbers(bool on)
{
    m_showNumbers = on;
    storeOption(kShowNumbersKey, on);
}

void PrintPlaybookController::setHighlightTag(bool on)
{
    m_highlightTag = on;
    storeOption(kHighlightTagKey, on);
}

void PrintPlaybookController::setSize(double percent)
{
    if (!std::isfinite(percent)) {
        return;
    }
    // The clamped value is both used and stored, so 150 is kept as 100.
    m_size = wristband_picker::storedSize(percent);
    detach(m_preferences.setValue(QString::fromLatin1(kScalePercentKey), platform::PreferenceValue(m_size)), kPrintOptionSaveFailed);
    emit changed();
    schedulePreview();
}

void PrintPlaybookController::applyTypedSize(const QString& text)
{
    if (const std::optional<double> typed = wristband_picker::typedSize(text)) {
        setSize(*typed);
    }
}

QList<Play> PrintPlaybookController::sourcePlays() const
{
    // Once the library is gone the list is empty, and so are the picker and the tag names built
    // from it.
    return m_library ? m_library->plays() : QList<Play>();
}

QList<Play> PrintPlaybookController::filteredPlays() const
{
    return wristband_picker::filterPlays(sourcePlays(), m_search, m_tagFilter);
}

QStringList PrintPlaybookController::tagNames() const
{
    return wristband_picker::tagNames(sourcePlays());
}

void PrintPlaybookController::syncPicker()
{
    // The items go first, because setSelection walks the rows that are there to report their
    // changes.
    m_picker->setItems(filteredPlays());
    m_picker->setSelection(m_selection, isFull());
}

void PrintPlaybookController::openSearch()
{
    m_searchOpen = true;
    emit changed();
}

void PrintPlaybookController::closeSearch()
{
    m_searchOpen = false;
    // The tag filter stays, so the picker may still show only some of the plays.
    m_search.clear();
    syncPicker();
    emit changed();
}

void PrintPlaybookController::setSearchText(const QString& text)
{
    if (text == m_search) {
        return;
    }
    m_search = text;
    syncPicker();
    emit changed();
}

void PrintPlaybookController::setTagFiltered(const QString& tag, bool on)
{
    if (on) {
        m_tagFilter.insert(tag);
    } else {
        m_tagFilter.remove(tag);
    }
    // The selection is untouched by a filter, so the sheet is the same and no preview is
    // scheduled.
    syncPicker();
    emit changed();
}

int PrintPlaybookController::printNumber(const QString& playId) const
{
    return wristband_picker::printNumber(m_selection, playId);
}

bool PrintPlaybookController::isFull() const
{
    return m_selection.size() >= wristband_picker::kMaxPlays;
}

void PrintPlaybookController::togglePlay(const Play& play)
{
    m_selection = wristband_picker::toggled(m_selection, play);
    // The filtered plays are unchanged, so only the selection is handed over, not the items.
    m_picker->setSelection(m_selection, isFull());
    emit changed();
    schedulePreview();
}

void PrintPlaybookController::togglePlayAt(int row)
{
    if (row >= 0 && row < m_picker->rowCount()) {
        // The row counts the filtered cards, not the playbook's plays, so the play is taken from
        // the picker model.
        togglePlay(m_picker->at(row));
    }
}

void PrintPlaybookController::selectAll()
{
    // Hands over only the plays that pass the search and the tag filter, not the whole playbook.
    m_selection = wristband_picker::withAllSelected(m_selection, filteredPlays());
    m_picker->setSelection(m_selection, isFull());
    emit changed();
    schedulePreview();
}

void PrintPlaybookController::deselectAll()
{
    m_selection = wristband_picker::withAllDeselected(m_selection, filteredPlays());
    m_picker->setSelection(m_selection, isFull());
    emit changed();
    schedulePreview();
}

QString PrintPlaybookController::countText() const
{
    return wristband_picker::countText(m_selection.size());
}

QString PrintPlaybookController::exportLabel() const
{
    return wristband_picker::exportLabel(m_selection.size(), m_exporting);
}

PlaybookPdfService::SheetOptions PrintPlaybookController::sheetOptions() const
{
    PlaybookPdfService::SheetOptions options;
    options.highlightTag = m_highlightTag;
    options.showNames = m_showNames;
    options.showNumbers = m_showNumbers;
    options.sizePercent = m_size;
    return options;
}

// Made at the first use and then shared by every sheet. The reference is valid only as long as the
// controller, so the sheet maker takes its fonts by value.
const PdfFonts& PrintPlaybookController::fonts()
{
    if (!m_fonts) {
        m_fonts = std::make_unique<PdfFonts>();
    }
    return *m_fonts;
}

QCoro::Task<void> PrintPlaybookController::exportSheet()
{
    if (!canExport()) {
        co_return;
    }
    // Set before the first wait, so a second call made while this one runs stops at canExport.
    m_exporting = true;
    emit changed();
    const QPointer<PrintPlaybookController> alive(this);
    PrintService& print = m_print;
    QString failure;
    try {
        // The maker keeps copies: a change made while it runs is not in this sheet.
        QCoro::Task<std::optional<PdfResult>> making = m_makeSheet(fonts(), m_selection, sheetOptions(), {});
        const std::optional<PdfResult> sheet = co_await std::move(making);
        // A missing sheet and a failed one are thrown, so that they take the same path as a save
        // that fails.
        if (!sheet || !sheet->ok()) {
            throw std::runtime_error(sheet ? sheet->error().toStdString() : std::string("The sheet was not made"));
        }
        const QByteArray bytes = sheet->bytes();
        const QString name = QString::fromLatin1(kExportName);
        // Uses locals only, so the save goes ahead even if the controller was destroyed while the
        // sheet was made.
        co_await print.savePdf(name, bytes);
    } catch (const std::exception& error) {
        failure = printFailureText(error);
    }
    if (!alive) {
        co_return;
    }
    if (!failure.isEmpty()) {
        showMessage(QString::fromLatin1(kExportFailed) + failure);
    }
    // Reached after success and failure alike, so another export can be started either way.
    m_exporting = false;
    emit changed();
}

int PrintPlaybookController::Preview::pageCount() const
{
    return document ? document->pageCount() : 0;
}

void PrintPlaybookController::schedulePreview()
{
    // Of three changes in one turn, the first starts the timer and the other two return here.
    if (m_previewScheduled) {
        return;
    }
    m_previewScheduled = true;
    // Every change of this event-loop turn is in the one preview built next.
    QTimer::singleShot(0, this, [this] { detach(buildPreview(), kPreviewFailed); });
}

QCoro::Task<void> PrintPlaybookController::buildPreview()
{
    // Cleared before the work starts, so a change made during this build can schedule the next
    // one.
    m_previewScheduled = false;
    // Each build takes its own number: when build 6 starts while 5 is waiting, 5 no longer
    // matches, is told to stop and may not publish its result.
    const quint64 generation = ++m_previewGeneration;
    // Only the flag changes here; the previous pages stay in m_preview until a new result replaces
    // them.
    m_preview.building = true;
    emit previewChanged();
    const QPointer<PrintPlaybookController> alive(this);
    // A sheet asked for meanwhile supersedes this one, which stops at its next page.
    std::function<bool()> wanted = [alive, generation] { return alive && alive->m_previewGeneration == generation; };
    // The PDF is made as the export makes it, so that a failure of the writer shows in place of the
    // pages; the pages shown are drawn from the same plays and options.
    const PdfFonts sheetFonts = fonts();
    // Copies, because the selection and the options may change during the wait, and the pages must
    // be drawn from the same values as the PDF.
    const QList<Play> plays = m_selection;
    const PlaybookPdfService::SheetOptions options = sheetOptions();
    std::shared_ptr<PreviewDocument> document;
    QString failure;
    try {
        QCoro::Task<std::optional<PdfResult>> making = m_makeSheet(sheetFonts, plays, options, std::move(wanted));
        const std::optional<PdfResult> sheet = co_await std::move(making);
        if (!sheet) {
            // The building flag stays set, as the newer build that superseded this one clears it
            // with its own result.
            co_return;
        }
        if (sheet->ok()) {
            document = std::make_shared<SheetPreviewDocument>(sheetFonts, plays, options);
        } else {
            failure = sheet->error();
        }
    } catch (const std::exception& error) {
        failure = printFailureText(error);
    }
    // A preview asked for meanwhile shows the newer state: this one is dropped.
    if (!alive || generation != m_previewGeneration) {
        co_return;
    }
    // Replaced as a whole: a failure also removes the old pages, so pageCount gives 0, and a
    // success also removes the old error.
    m_preview = Preview{false, std::move(document), failure};
    emit previewChanged();
}
