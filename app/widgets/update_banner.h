#pragma once

#include <app/controllers/update_banner_controller.h>
#include <app/models/update_manifest.h>

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppButton;
class QLabel;

// The strip that tells of a new desktop build, above the whole window content. When it starts,
// its UpdateBannerController asks once (without waiting); until a build is on offer it shows only
// its child, with no strip and no extra space. The strip (the theme's updateStrip ground, its
// updateStripText text and icon) offers
// "Download", which opens the manifest's address in the browser (only an https address on the
// manifest's own host; the strip stays), and "Later", which stores the build as dismissed and
// hides the strip for the rest of the run; both buttons run the controller's commands.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxStripLines = 2;

    using Services = UpdateBannerController::Services;

    // Takes ownership of the child; a null child stands for an empty box of size zero. Without
    // services no check is made.
    explicit UpdateBanner(QWidget* child, QWidget* parent = nullptr);
    UpdateBanner(QWidget* child, Services services, QWidget* parent = nullptr);
    ~UpdateBanner() override;

    QWidget* child() const { return m_child; }
    UpdateBannerController* controller() const { return m_controller; }
    // The build on offer, while the strip shows.
    const std::optional<UpdateManifest>& manifest() const { return m_controller->manifest(); }
    // The strip's text for a manifest.
    static QString stripText(const UpdateManifest& manifest);
    // The lines the strip shows of a text at a width: at most two, the second cut with an ellipsis.
    static QStringList stripLines(const QString& text, const QFont& font, int width);

    QWidget* strip() const { return m_strip; }
    // Shows stripLines() of the text; the whole text is its tooltip.
    QLabel* stripLabel() const { return m_text; }
    AppButton* laterButton() const { return m_later; }
    AppButton* downloadButton() const { return m_download; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitStripText();
    void showOffer();

    QPointer<QWidget> m_child;
    UpdateBannerController* m_controller = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_text = nullptr;
    AppButton* m_later = nullptr;
    AppButton* m_download = nullptr;
};
