#pragma once

#include <app/models/update_manifest.h>

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppButton;
class QLabel;
class UpdateCheckService;

// The strip that tells of a new desktop build, above the whole window content. When it starts it
// asks its UpdateCheckService once (without waiting); until a build is on offer it shows only its
// child, with no strip and no extra space. The strip (brand blue, white text) offers "Download",
// which opens the manifest's address in the browser (only an https address on the manifest's own
// host; the strip stays), and "Later", which stores the build as dismissed and hides the strip
// for the rest of the run.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kStripColor = 0xFF1078D2;
    static constexpr int kMaxStripLines = 2;

    struct Services {
        // Makes the check's service on first use; no check without it.
        std::function<std::unique_ptr<UpdateCheckService>()> makeService;
        // Opens an address in the system browser; answers whether it did.
        std::function<bool(const QUrl&)> openUrl;
    };

    // Takes ownership of the child; a null child stands for an empty box of size zero. Without
    // services no check is made.
    explicit UpdateBanner(QWidget* child, QWidget* parent = nullptr);
    UpdateBanner(QWidget* child, Services services, QWidget* parent = nullptr);
    ~UpdateBanner() override;

    QWidget* child() const { return m_child; }
    // The build on offer, while the strip shows.
    const std::optional<UpdateManifest>& manifest() const { return _manifest; }
    // The strip's text for a manifest.
    static QString stripText(const UpdateManifest& manifest);
    // The lines the strip shows of a text at a width: at most two, the second cut with an ellipsis.
    static QStringList stripLines(const QString& text, const QFont& font, int width);

    QWidget* strip() const { return m_strip; }
    // Shows stripLines() of the text; the whole text is its tooltip.
    QLabel* stripLabel() const { return m_text; }
    AppButton* laterButton() const { return m_later; }
    AppButton* downloadButton() const { return m_download; }

    QCoro::Task<void> _later(UpdateManifest manifest);
    QCoro::Task<void> _download(UpdateManifest manifest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> runCheck();
    void fitStripText();
    UpdateCheckService* service();
    void showManifest(const std::optional<UpdateManifest>& manifest);

    QPointer<QWidget> m_child;
    Services m_services;
    std::unique_ptr<UpdateCheckService> _service;
    std::optional<UpdateManifest> _manifest;
    QWidget* m_strip = nullptr;
    QLabel* m_text = nullptr;
    AppButton* m_later = nullptr;
    AppButton* m_download = nullptr;
};
