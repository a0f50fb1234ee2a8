#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/play.h>
#include <app/render/pdf/pdf_result.h>
#include <app/render/pdf/playbook_pdf_service.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ModePlaybook;
class PrintPickerModel;
class PreviewDocument;
class PrintService;

namespace platform {
class PreferencesStore;
} // namespace platform

// The wristband print screen's state and flows: the three options and the card size (kept on the
// device under the print keys, stored at every change), the play picker (search, tag filter, a
// selection of at most 24 plays), the preview of the wristband sheet, and the export of the sheet
// through the print service's save dialog as "playbook.pdf". It lists the flag playbook's plays
// whichever playbook opened it.
class PrintPlaybookController : public ScreenController {
    Q_OBJECT
public:
    static constexpr char kShowNamesKey[] = "print_show_names";
    static constexpr char kShowNumbersKey[] = "print_show_numbers";
    static constexpr char kHighlightTagKey[] = "print_highlight_tag";
    static constexpr char kScalePercentKey[] = "print_scale_percent";
    static constexpr char kExportName[] = "playbook.pdf";
    static constexpr char kExportFailed[] = "Export failed: ";
    // The preview's pages, in pixels to a point.
    static constexpr double kPreviewScale = 1.0;

    // Makes the wristband sheet, as PlaybookPdfService::buildPlaybookPdfInTurns does (the default).
    using SheetMaker = QCoro::Task<std::optional<PdfResult>> (*)(PdfFonts fonts, QList<Play> plays,
                                                                 PlaybookPdfService::SheetOptions options,
                                                                 std::function<bool()> wanted);

    // The latest sheet for the preview, once its PDF is made: its pages, each drawn by the sheet's
    // own page drawing when shown; or the failure that kept the sheet from being made.
    struct Preview {
        bool building = false;
        std::shared_ptr<PreviewDocument> document;
        QString error;

        int pageCount() const;
    };

    PrintPlaybookController(ModePlaybook& flagLibrary, platform::PreferencesStore& preferences, PrintService& print,
                            QObject* parent = nullptr);
    ~PrintPlaybookController() override;

    // Reads the four options and applies them in one update (unreadable ones keep their defaults).
    QCoro::Task<void> loadOptions();

    bool showNames() const { return m_showNames; }
    bool showNumbers() const { return m_showNumbers; }
    bool highlightTag() const { return m_highlightTag; }
    double size() const { return m_size; }
    QString sizeText() const;
    void setShowNames(bool on);
    void setShowNumbers(bool on);
    void setHighlightTag(bool on);
    // Clamped to 25..100 and stored; a value that is not a finite number changes nothing.
    void setSize(double percent);
    // The size dialog's "Set": the typed number clamped, or no change when it is not a number.
    void applyTypedSize(const QString& text);

    // ---- Picker ----
    // The picker's cards: the filtered plays with their print numbers, kept up to date with the
    // playbook, the filters and the selection.
    PrintPickerModel* pickerModel() const { return m_picker; }
    QList<Play> sourcePlays() const;
    QList<Play> filteredPlays() const;
    QStringList tagNames() const;
    const QString& searchText() const { return m_search; }
    bool isSearchOpen() const { return m_searchOpen; }
    void openSearch();
    // Closes the search and empties its text.
    void closeSearch();
    void setSearchText(const QString& text);
    bool isTagFiltered(const QString& tag) const { return m_tagFilter.contains(tag); }
    void setTagFiltered(const QString& tag, bool on);

    const QList<Play>& selection() const { return m_selection; }
    int printNumber(const QString& playId) const;
    bool isFull() const;
    void togglePlay(const Play& play);
    // Toggles the play of the picker's card at `row` (a row out of range does nothing).
    void togglePlayAt(int row);
    void selectAll();
    void deselectAll();
    QString countText() const;

    // ---- Export ----
    bool isExporting() const { return m_exporting; }
    bool canExport() const { return !m_exporting && !m_selection.isEmpty(); }
    QString exportLabel() const;
    QCoro::Task<void> exportSheet();

    // ---- Preview ----
    const Preview& preview() const { return m_preview; }

    // Another maker of the sheet for the preview and the export (tests make failing ones).
    void setSheetMaker(SheetMaker maker) { m_makeSheet = maker; }

signals:
    void changed();
    void previewChanged();

private:
    // Hands the picker model the filtered plays and the selection.
    void syncPicker();
    void storeOption(const char* key, bool value);
    // Asks for a preview of the current selection, options and size; the requests of one
    // event-loop turn build once.
    void schedulePreview();
    QCoro::Task<void> buildPreview();
    // The options and size as the sheet takes them.
    PlaybookPdfService::SheetOptions sheetOptions() const;
    const PdfFonts& fonts();

    QPointer<ModePlaybook> m_library;
    PrintPickerModel* m_picker = nullptr;
    platform::PreferencesStore& m_preferences;
    PrintService& m_print;
    std::unique_ptr<PdfFonts> m_fonts;
    SheetMaker m_makeSheet = &PlaybookPdfService::buildPlaybookPdfInTurns;
    bool m_showNames = true;
    bool m_showNumbers = true;
    bool m_highlightTag = true;
    double m_size = 100.0;
    QString m_search;
    bool m_searchOpen = false;
    QSet<QString> m_tagFilter;
    QList<Play> m_selection;
    bool m_exporting = false;
    Preview m_preview;
    bool m_previewScheduled = false;
    quint64 m_previewGeneration = 0;
};
