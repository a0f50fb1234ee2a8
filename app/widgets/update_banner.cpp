/*
 * Stacks an update strip over a child widget and keeps the strip in step with its controller's
 * offer. offerChanged leads to showOffer(), which fits the text and shows or hides the strip; the
 * buttons go straight to the controller's commands. The label's text depends on its width, so an
 * event filter calls fitStripText() at each resize, and stripLines() breaks and shortens the text
 * itself.
 */
#include "update_banner.h"

#include <app/controllers/update_banner_controller.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/command_binding.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kUpdateIconSize = 18;

// The strip's ground.
class UpdateStrip : public QWidget {
public:
    explicit UpdateStrip(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The role is read at each paint, so a repaint is enough to follow the theme.
        painter.fillRect(rect(), AppTheme::of(this).roles.updateStrip);
    }
};

// The update icon at the start of the strip.
class UpdateStripIcon : public QWidget {
public:
    explicit UpdateStripIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kUpdateIconSize, kUpdateIconSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        MaterialIcons::paint(&painter, QRectF(rect()), u"update"_s, AppTheme::of(this).roles.updateStripText);
    }
};

} // namespace

UpdateBanner::UpdateBanner(QWidget* child, QWidget* parent) : UpdateBanner(child, Services{}, parent) {}

UpdateBanner::UpdateBanner(QWidget* child, Services services, QWidget* parent)
    : QWidget(parent), m_child(child), m_controller(new UpdateBannerController(std::move(services), this))
{
    setObjectName(u"UpdateBanner"_s);
    const AppColorRoles& roles = AppTheme::of(this).roles;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new UpdateStrip(this);
    m_strip->setObjectName(u"update-banner"_s);
    m_strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(new UpdateStripIcon(m_strip), 0, Qt::AlignVCenter);
    m_text = new QLabel(m_strip);
    m_text->setObjectName(u"updateBannerText"_s);
    QFont textFont = AppTheme::light().text.bodyMedium;
    textFont.setWeight(QFont::DemiBold);
    m_text->setFont(textFont);
    // The line breaks come from stripLines(), so the label must not wrap on its own.
    m_text->setWordWrap(false);
    m_text->setTextFormat(Qt::PlainText);
    m_text->installEventFilter(this);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, roles.updateStripText);
    m_text->setPalette(textPalette);
    // Ignoring the text's own width keeps a long note from widening the window; the label gets
    // what the buttons leave, but at least 80.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setMinimumWidth(80);
    row->addWidget(m_text, 1);
    m_later = new AppButton(QString(), AppButton::Variant::text, m_strip);
    m_later->setObjectName(u"update-later"_s);
    m_later->setCustomColors(Qt::transparent, roles.onUpdateStrip);
    row->addWidget(m_later, 0, Qt::AlignVCenter);
    m_download = new AppButton(QString(), AppButton::Variant::tonal, m_strip);
    m_download->setObjectName(u"update-download"_s);
    m_download->setCustomColors(roles.onUpdateStrip, roles.updateStrip);
    row->addWidget(m_download, 0, Qt::AlignVCenter);
    m_strip->hide();
    layout->addWidget(m_strip);

    // The strip itself shows and hides with the offer.
    bindCommand(m_later, m_controller->command(u"later"_s), CommandVisibility::ignore);
    bindCommand(m_download, m_controller->command(u"download"_s), CommandVisibility::ignore);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &UpdateBannerController::offerChanged, this, &UpdateBanner::showOffer);

    // Without a child, an empty box takes its place, so the layout, the focus proxy and child()
    // have a widget to work with.
    if (child == nullptr) {
        child = new QWidget(this);
        child->setFixedSize(0, 0);
        m_child = child;
    }
    layout->addWidget(child, 1);
    setFocusProxy(child);

    // Comes last, so an offer announced during the call finds the strip built and the signal
    // connected.
    m_controller->start();
}

UpdateBanner::~UpdateBanner() = default;

QString UpdateBanner::stripText(const UpdateManifest& manifest)
{
    QString text = u"Gridwright "_s + manifest.version + u" is available."_s;
    // Version 1.4.0 with the notes "Faster start." ends as "1.4.0 is available. Faster start.";
    // without notes no trailing space is left.
    if (!manifest.notes.isEmpty()) {
        text += u' ' + manifest.notes;
    }
    return text;
}

void UpdateBanner::showOffer()
{
    const std::optional<UpdateManifest>& offer = m_controller->manifest();
    if (offer) {
        m_text->setToolTip(stripText(*offer));
        fitStripText();
    }
    // With no offer the old text stays in the label, hidden with the strip.
    m_strip->setVisible(offer.has_value());
}

QStringList UpdateBanner::stripLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // A label without a width yet gets the whole text as one line; fitStripText() runs again when
    // it is resized.
    if (width <= 0) {
        return {text};
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the start and length are read, since it decides where the
        // line ends.
        line.setLineWidth(width);
        starts.append(line.textStart());
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.size() > kMaxStripLines) {
        const QFontMetrics metrics(font);
        // The cut line is taken from the source text at its start offset, so it holds all that
        // follows: with five lines, the first stays and lines two to five become one elided line.
        const QString rest = text.mid(starts.at(kMaxStripLines - 1)).trimmed();
        lines = lines.mid(0, kMaxStripLines - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    return lines;
}

void UpdateBanner::fitStripText()
{
    const std::optional<UpdateManifest>& offer = m_controller->manifest();
    if (!offer) {
        return;
    }
    const QString shown = stripLines(stripText(*offer), m_text->font(), m_text->width()).join(u'\n');
    // Setting the text can resize the label and bring the filter back here; an unchanged result
    // ends that round.
    if (m_text->text() != shown) {
        m_text->setText(shown);
    }
}

bool UpdateBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::Resize) {
        fitStripText();
    }
    return QWidget::eventFilter(watched, event);
}
