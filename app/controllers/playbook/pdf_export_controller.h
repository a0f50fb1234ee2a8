#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/play_group.h>
#include <app/render/pdf/pdf_builder.h>

#include <QByteArray>
#include <QDate>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ModePlaybook;
class PdfFonts;

// A built playbook PDF and the print job name it goes to the print dialog under.
struct PdfExportRequest {
    QString jobName;
    QByteArray bytes;
};
Q_DECLARE_METATYPE(PdfExportRequest)

// The "Export Playbook" sheet's state and flow: the playbook's name, the ticked folders of the
// mode and the generation of the playbook PDF. The sheet closes with the built request and then
// hands it to the print dialog; a failed build stays on the sheet with its message.
class PdfExportController : public ScreenController {
    Q_OBJECT
public:
    static constexpr char kDefaultName[] = "My Playbook";
    static constexpr char kFallbackName[] = "Playbook";
    static constexpr char kGenerateFailed[] = "Error generating PDF: ";

    struct Dependencies {
        // Today's date, whose month the cover shows; the system's by default.
        std::function<QDate()> today;
        QString footerSiteAddress;
        // Receives the builder's debug lines.
        std::function<void(const QString&)> log;
        // The book's faces; Roboto from the system's fonts by default.
        std::function<PdfBuilder::Faces(const PdfFonts&)> faces;
    };

    PdfExportController(ModePlaybook& library, bool isTackle, Dependencies dependencies, QObject* parent = nullptr);
    ~PdfExportController() override;

    QString name() const { return m_name; }
    void setName(const QString& name);

    // The mode's folders, in order, and how many of the mode's plays each holds.
    QList<PlayGroup> folders() const;
    int playCount(const PlayGroup& folder) const;
    static QString playCountText(int count);

    const QStringList& selectedIds() const { return m_selected; }
    bool isSelected(const QString& folderId) const { return m_selected.contains(folderId); }
    void setFolderSelected(const QString& folderId, bool selected);
    // Ticks every folder of the mode (when the sheet has first been shown).
    void selectAllFolders();
    // The header button: "Deselect All" when as many folders are ticked as the mode has, else
    // "Select All"; pressing it clears the ticks or ticks every folder.
    QString toggleAllText() const;
    void toggleAll();

    bool isGenerating() const { return m_generating; }
    bool canGenerate() const { return !m_generating && !m_selected.isEmpty(); }
    bool canCancel() const { return !m_generating; }

    // Builds the playbook PDF of the ticked folders. Answers it with its job name ("Playbook.pdf"
    // for a name of blanks), or nothing when it failed (the message is shown and the sheet stays
    // as it was) or nothing can be generated now.
    QCoro::Task<std::optional<PdfExportRequest>> generate();

signals:
    void changed();

private:
    void setGenerating(bool generating);

    QPointer<ModePlaybook> m_library;
    bool m_isTackle = false;
    Dependencies m_dependencies;
    QString m_name = QString::fromLatin1(kDefaultName);
    QStringList m_selected;
    bool m_generating = false;
    std::unique_ptr<PdfFonts> m_fonts;
};
