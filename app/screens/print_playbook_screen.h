#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class AppButton;
class AppChip;
class AppIconButton;
class AppTextField;
class PrintPlaybookController;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class WristbandPickerView;

// The wristband print screen over a PrintPlaybookController: a back button and the "Name",
// "Number" and "Highlight Tags" chips; the preview of the sheet's pages; the "Size" row with its
// slider and the size that opens "Set Size %"; the play picker (search, tag chips, the count with
// "Select all" / "Deselect all", five cards a row) and the export button.
class PrintPlaybookScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrintPlaybookScreen(QWidget* parent = nullptr);
    ~PrintPlaybookScreen() override;

    PrintPlaybookController* controller() const { return m_controller; }
    // Views, for tests and pictures.
    AppChip* namesChip() const { return m_names; }
    AppChip* numbersChip() const { return m_numbers; }
    AppChip* highlightChip() const { return m_highlight; }
    QSlider* sizeSlider() const { return m_slider; }
    AppButton* sizeButton() const { return m_sizeButton; }
    AppButton* exportButton() const { return m_export; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* previewPages() const { return m_pages; }
    QLabel* previewError() const { return m_previewError; }
    // The picker's grid of cards.
    WristbandPickerView* picker() const { return m_picker; }

    // Opens "Set Size %" over the screen.
    void openSizeDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Finds the playbook, the device's store and the print service once the screen is shown.
    void attach();
    void refresh();
    void refreshPreview();
    void refreshPickerBody();
    void rebuildTagChips();

    PrintPlaybookController* m_controller = nullptr;
    AppIconButton* m_back = nullptr;
    AppIconButton* m_openSearch = nullptr;
    AppIconButton* m_closeSearch = nullptr;
    AppButton* m_selectAll = nullptr;
    AppButton* m_deselectAll = nullptr;
    AppChip* m_names = nullptr;
    AppChip* m_numbers = nullptr;
    AppChip* m_highlight = nullptr;
    QStackedWidget* m_preview = nullptr;
    QWidget* m_pages = nullptr;
    QVBoxLayout* m_pagesColumn = nullptr;
    QLabel* m_previewError = nullptr;
    QSlider* m_slider = nullptr;
    AppButton* m_sizeButton = nullptr;
    QStackedWidget* m_searchRow = nullptr;
    AppTextField* m_searchField = nullptr;
    AppIconButton* m_clearSearch = nullptr;
    QWidget* m_tagRow = nullptr;
    QHBoxLayout* m_tagChips = nullptr;
    QStringList m_tagNames;
    QLabel* m_count = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    WristbandPickerView* m_picker = nullptr;
    AppButton* m_export = nullptr;
    bool m_optionsRead = false;
};
