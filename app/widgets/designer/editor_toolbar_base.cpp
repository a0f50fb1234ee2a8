#include "editor_toolbar_base.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/designer/editor_toolbar.h>
#include <app/widgets/kit_paint.h>

#include <QEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// The toolbars' swatches: 24 across, a grey ring 1 wide, the current colour's yellow and 2 wide.
const ColorDot::Look kSwatchLook{24, 0xFF9E9E9E, 1.0, 0xFFFFEB3B, 2.0};

constexpr std::array kToolbarAnchors{TutorialKeys::Anchor::player, TutorialKeys::Anchor::route, TutorialKeys::Anchor::text,
                                     TutorialKeys::Anchor::defense, TutorialKeys::Anchor::undo, TutorialKeys::Anchor::editLabel};

} // namespace

EditorToolbarBase::EditorToolbarBase(PlayProvider& provider, TutorialKeys* tutorialKeys, Variant variant, QWidget* parent)
    : RebuildingView(parent), m_provider(provider), m_tutorialKeys(tutorialKeys), m_variant(variant)
{
    // The one place a toolbar listens to the editing state.
    connect(&provider, &PlayProvider::editingChanged, this, &EditorToolbarBase::onPlayChanged);
}

void EditorToolbarBase::setTutorialKeys(TutorialKeys* keys)
{
    if (keys != m_tutorialKeys) {
        m_tutorialKeys = keys;
        rebuild();
    }
}

void EditorToolbarBase::refreshFromProvider()
{
    // The canvas notifies on every pointer move of a drag; a toolbar that would come out the same is
    // left as it is.
    if (content() != nullptr && EditorToolbarModel::from(m_provider, m_variant) == m_model) {
        return;
    }
    rebuild();
}

void EditorToolbarBase::changeEvent(QEvent* event)
{
    RebuildingView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && content() != nullptr) {
        rebuild();
    }
}

void EditorToolbarBase::onPlayChanged()
{
    refreshFromProvider();
}

void EditorToolbarBase::rebuild()
{
    m_model = EditorToolbarModel::from(m_provider, m_variant);
    if (m_tutorialKeys) {
        // The old controls leave now; a key must not point at a control that is on its way out.
        for (const TutorialKeys::Anchor anchor : kToolbarAnchors) {
            if (isAncestorOf(m_tutorialKeys->view(anchor))) {
                m_tutorialKeys->attach(anchor, nullptr);
            }
        }
    }
    setContent(build());
}

QString EditorToolbarBase::toolName(EditorTool tool)
{
    return u"tool_"_s + QString(enumName(tool));
}

QString EditorToolbarBase::styleCaption(LineStyle style)
{
    switch (style) {
    case LineStyle::solid:
        return u"Solid"_s;
    case LineStyle::dashed:
        return u"Dashed"_s;
    case LineStyle::squiggly:
        return u"Squiggly"_s;
    }
    return {};
}

QString EditorToolbarBase::tipCaption(LineTip tip)
{
    switch (tip) {
    case LineTip::arrow:
        return u"Arrow"_s;
    case LineTip::block:
        return u"Block"_s;
    case LineTip::none:
        return u"None"_s;
    }
    return {};
}

QString EditorToolbarBase::shapeCaption(ShapeType shape)
{
    switch (shape) {
    case ShapeType::triangle:
        return u"Triangle"_s;
    case ShapeType::circle:
        return u"Circle"_s;
    case ShapeType::square:
        return u"Square"_s;
    case ShapeType::x:
        return u"X"_s;
    case ShapeType::zone:
        return u"Zone"_s;
    }
    return {};
}

QWidget* EditorToolbarBase::keyed(QWidget* control, TutorialKeys::Anchor anchor) const
{
    return EditorToolbar::_maybeKeyed(control, m_tutorialKeys, anchor);
}

ToolbarTile* EditorToolbarBase::toolTile(const EditorToolbarModel::Tool& tool, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics)
{
    auto* tile = new ToolbarTile(tool.iconName, tool.caption, ToolbarTile::Role::tool, tint, metrics);
    tile->setObjectName(toolName(tool.tool));
    tile->setHighlighted(tool.highlighted);
    const EditorTool value = tool.tool;
    connect(tile, &QAbstractButton::clicked, this, [this, value] { m_provider.setTool(value); });
    switch (value) {
    case EditorTool::addPlayer:
        keyed(tile, TutorialKeys::Anchor::player);
        break;
    case EditorTool::drawRoute:
        keyed(tile, TutorialKeys::Anchor::route);
        break;
    case EditorTool::addText:
        keyed(tile, TutorialKeys::Anchor::text);
        break;
    case EditorTool::addDefense:
        keyed(tile, TutorialKeys::Anchor::defense);
        break;
    case EditorTool::select:
    case EditorTool::eraser:
        break;
    }
    return tile;
}

ToolbarTile* EditorToolbarBase::historyTile(bool undo, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics)
{
    auto* tile = new ToolbarTile(undo ? u"undo"_s : u"redo"_s, undo ? u"Undo"_s : u"Redo"_s, ToolbarTile::Role::history, tint, metrics);
    tile->setObjectName(undo ? u"undo"_s : u"redo"_s);
    tile->setEnabled(undo ? m_model.canUndo : m_model.canRedo);
    connect(tile, &QAbstractButton::clicked, this, [this, undo] {
        if (undo) {
            m_provider.undo();
        } else {
            m_provider.redo();
        }
    });
    if (undo) {
        keyed(tile, TutorialKeys::Anchor::undo);
    }
    return tile;
}

MiniPill* EditorToolbarBase::optionButton(const QString& name, const QString& caption, bool highlighted, MiniPill::SelectedLook look,
                                          int captionPx, const std::function<void()>& action)
{
    auto* button = new MiniPill(caption, captionPx);
    button->setObjectName(name);
    button->setSelectedLook(look);
    button->setSelected(highlighted);
    connect(button, &QAbstractButton::clicked, this, action);
    return button;
}

QList<ColorDot*> EditorToolbarBase::swatches()
{
    QList<ColorDot*> dots;
    const QList<QRgb>& palette = EditorToolbarModel::palette(m_variant);
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const QRgb color = palette.at(i);
        auto* dot = new ColorDot(color, kSwatchLook);
        dot->setObjectName(u"swatch_"_s + QString::number(i));
        dot->setCurrent(color == m_model.currentColor);
        connect(dot, &QAbstractButton::clicked, this, [this, color] { m_provider.setSelectedColor(QColor::fromRgba(color)); });
        dots.append(dot);
    }
    return dots;
}

AppIconButton* EditorToolbarBase::zoneStepButton(EditorToolbarModel::Dimension dimension, int direction, int size)
{
    const bool width = dimension == EditorToolbarModel::Dimension::width;
    const bool up = direction > 0;
    // Icon-only: the tooltip names what it does (and is its accessible name).
    const QString tooltip = (up ? u"Increase "_s : u"Decrease "_s) + (width ? u"width"_s : u"height"_s);
    auto* button = new AppIconButton(up ? u"add"_s : u"remove"_s, tooltip);
    button->setObjectName((width ? u"zoneWidth"_s : u"zoneHeight"_s) + (up ? u"Plus"_s : u"Minus"_s));
    button->setButtonSize(size);
    button->setIconSize(size - 12);
    connect(button, &QAbstractButton::clicked, this,
            [this, dimension, direction] { EditorToolbarModel::stepZone(m_provider, dimension, direction); });
    return button;
}

QLabel* EditorToolbarBase::heading(const QString& text, int pixelSize, bool bold)
{
    auto* label = new QLabel(text);
    QFont font = AppTheme::of(this).text.labelMedium;
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
    label->setPalette(palette);
    return label;
}

QLabel* EditorToolbarBase::zoneValue(const QString& name, int value, int minimumWidth)
{
    QLabel* label = heading(QString::number(value), 13, true);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(minimumWidth);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurface);
    label->setPalette(palette);
    return label;
}

QCoro::Task<void> EditorToolbarBase::_showLabelDialog(PlayerLabelDialog::InitialFocus focus)
{
    QPointer<EditorToolbarBase> self(this);
    const QWidget* button = control(u"editLabel"_s);
    const Qt::FocusReason reason = button != nullptr && kit_paint::hasVisibleFocus(button) ? Qt::TabFocusReason : Qt::OtherFocusReason;
    co_await PlayerLabelDialog::edit(this, QPointer<PlayProvider>(&m_provider), focus);
    if (self) {
        self->focusControl(u"editLabel"_s, reason);
    }
}
