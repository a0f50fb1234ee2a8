#pragma once

#include <app/widgets/bottom_sheet.h>

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class AppButton;
class AppCheckbox;
class AppTextField;
class PdfExportController;
class QLabel;
class QVBoxLayout;
class QWidget;

// The "Export Playbook" sheet over a PdfExportController: the drag handle, the title, the
// "Playbook Name" field, the mode's folders with a tick and their play counts under a
// "Select All" / "Deselect All" button (or "No folders found."), and "Cancel" and "Generate PDF".
// It fits its content and finishes with the built PDF (PdfExportRequest) once generated.
class PdfExportSheet : public BottomSheet {
    Q_OBJECT
public:
    static constexpr int kFolderListMaxHeight = 220;

    explicit PdfExportSheet(PdfExportController* controller, QWidget* parent = nullptr);

    PdfExportController* controller() const { return m_controller; }
    // Views, for tests and pictures.
    AppTextField* nameField() const { return m_name; }
    AppButton* toggleAllButton() const { return m_toggleAll; }
    AppButton* cancelButton() const { return m_cancel; }
    AppButton* generateButton() const { return m_generate; }
    QLabel* emptyLabel() const { return m_empty; }
    // The folder rows in order, and the count label of a folder.
    QList<AppCheckbox*> folderRows() const;
    QLabel* countLabel(const QString& folderId) const { return m_counts.value(folderId); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    QCoro::Task<void> generate();

    PdfExportController* m_controller;
    AppTextField* m_name = nullptr;
    QWidget* m_foldersHeader = nullptr;
    AppButton* m_toggleAll = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_listFrame = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    AppButton* m_cancel = nullptr;
    AppButton* m_generate = nullptr;
    QStringList m_rowKeys;
    QList<AppCheckbox*> m_rows;
    QHash<QString, QLabel*> m_counts;
    bool m_selectedOnce = false;
};

// Opens the "Export Playbook" sheet of the flag or the tackle playbook over `context`; once it has
// built the playbook PDF it closes and hands it to the print dialog as the playbook's name followed
// by ".pdf". Completes when the sheet and the dialog are done; a failed print reaches the caller.
QCoro::Task<void> showPdfExportModal(QWidget* context, bool isTackle);
