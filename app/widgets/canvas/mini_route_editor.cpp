/*
 * Builds the route editor's two rows and keeps them in step with the provider through
 * MiniRouteEditorModel. The constructor ties each dot, pill and button to a static function of the
 * model, which acts on the provider; refresh takes a new snapshot from the model, marks the
 * matching controls and places the card. The widgets are the only state held here, so the marks
 * follow a click only when refresh runs again.
 */
#include "mini_route_editor.h"

#include <app/models/play_colors.h>
#include <app/providers/play_provider.h>
#include <app/render/mini_editor_placement.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/canvas/mini_pill.h>
#include <app/widgets/canvas/mini_route_editor_model.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPillTextPx = 11;
// The order must match styleTexts in the constructor: the click wiring and the marking in refresh
// both pair value and pill by index. A further style needs an entry in both lists.
constexpr std::array kStyles{LineStyle::solid, LineStyle::dashed, LineStyle::squiggly};
// Paired by index with tipTexts in the same way.
constexpr std::array kTips{LineTip::arrow, LineTip::block, LineTip::none};

} // namespace

const QList<QRgb>& MiniRouteEditor::palette()
{
    return play_colors::routeEditorPalette();
}

MiniRouteEditor::MiniRouteEditor(PlayProvider& provider, QWidget* parent) : MiniEditorCard(provider, parent)
{
    setObjectName(u"MiniRouteEditor"_s);
    const AppTheme& theme = AppTheme::of(this);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    addIcon(header, u"route"_s, theme.colors.primary);
    m_title = addTitle(header);
    m_dots = addColorDots(header, palette());
    m_close = addCloseButton(header);
    cardLayout()->addLayout(header);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(4);
    const QStringList styleTexts{u"Solid"_s, u"Dashed"_s, u"Squiggly"_s};
    for (const QString& text : styleTexts) {
        auto* pill = new MiniPill(text, kPillTextPx, card());
        controls->addWidget(pill);
        m_stylePills.append(pill);
    }
    auto* divider = new QWidget(card());
    divider->setFixedSize(1, 18);
    // A plain QWidget does not fill its own background; with this on, its 1 by 18 px are filled
    // with the Window colour set in the palette below.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.colors.outlineVariant);
    divider->setPalette(dividerPalette);
    controls->addSpacing(4);
    controls->addWidget(divider);
    controls->addSpacing(4);
    const QList<std::pair<QString, QString>> tipTexts{{u"→"_s, u"Arrow"_s}, {u"┃"_s, u"Block"_s}, {u"—"_s, u"None"_s}};
    for (const auto& [text, tooltip] : tipTexts) {
        auto* pill = new MiniPill(text, kPillTextPx, card());
        pill->setToolTip(tooltip);
        // The pill's constructor made the symbol its accessible name; the word replaces it, so
        // that a screen reader can announce the choice.
        pill->setAccessibleName(tooltip);
        controls->addWidget(pill);
        m_tipPills.append(pill);
    }
    // The stretch takes up the spare width, which keeps the pills on the left and pushes the
    // delete button to the right end.
    controls->addStretch(1);
    m_delete = new AppIconButton(u"delete"_s, u"Delete"_s, card());
    m_delete->setButtonSize(28);
    m_delete->setIconSize(18);
    m_delete->setIconColor(theme.colors.error);
    controls->addWidget(m_delete);
    cardLayout()->addLayout(controls);

    for (ColorDot* dot : m_dots) {
        connect(dot, &QAbstractButton::clicked, this, [this, dot] { MiniRouteEditorModel::chooseColor(this->provider(), QColor::fromRgba(dot->color())); });
    }
    for (std::size_t i = 0; i < kStyles.size(); ++i) {
        // The lambda copies the style itself, so it does not depend on the loop's index once the
        // loop is over.
        connect(m_stylePills.at(static_cast<qsizetype>(i)), &QAbstractButton::clicked, this,
                [this, style = kStyles[i]] { MiniRouteEditorModel::chooseStyle(this->provider(), style); });
    }
    for (std::size_t i = 0; i < kTips.size(); ++i) {
        connect(m_tipPills.at(static_cast<qsizetype>(i)), &QAbstractButton::clicked, this,
                [this, tip = kTips[i]] { MiniRouteEditorModel::chooseTip(this->provider(), tip); });
    }
    connect(m_close, &QAbstractButton::clicked, this, [this] { MiniRouteEditorModel::close(this->provider()); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { MiniRouteEditorModel::remove(this->provider()); });
}

QString MiniRouteEditor::title() const
{
    return m_title->text();
}

void MiniRouteEditor::refresh(QSizeF surface, int windowWidth)
{
    const std::optional<MiniRouteEditorModel> model = MiniRouteEditorModel::from(provider(), windowWidth);
    if (!model) {
        hide();
        return;
    }
    m_title->setText(model->title);
    for (ColorDot* dot : m_dots) {
        // An empty optional never equals a plain value, so without a current colour every dot is
        // unmarked. The same holds for the pills below.
        dot->setCurrent(model->currentColor == dot->color());
    }
    for (std::size_t i = 0; i < kStyles.size(); ++i) {
        m_stylePills.at(static_cast<qsizetype>(i))->setSelected(model->currentStyle == kStyles[i]);
    }
    for (std::size_t i = 0; i < kTips.size(); ++i) {
        m_tipPills.at(static_cast<qsizetype>(i))->setSelected(model->currentTip == kTips[i]);
    }
    if (model->anchor) {
        // The card's height is known only once its content is measured at the final width, so the
        // placement is passed as a function of the height. Anchor and surface are copied into it.
        showPlaced([anchor = *model->anchor, surface](double height) { return MiniEditorPlacement::routeEditor(anchor, surface, height); });
    } else {
        showAtBottom(surface, MiniEditorPlacement::kRouteEditorMaxWidth);
    }
}
