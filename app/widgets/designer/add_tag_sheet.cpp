/*
 * Builds the sheet that asks for a new tag and turns its result back into a PlayTag.
 * showAddTagSheet opens it and waits; the constructor lays out the field, the swatches and the
 * buttons, choose keeps m_color and the ringed swatch in step, and add checks the input and
 * finishes with a map of name and colour. tagFromResult unpacks that map; an invalid result, as
 * Cancel gives, becomes nothing.
 */
#include "add_tag_sheet.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/models/save_play_dialog_model.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Swatches of 40 pixels without a ring; the chosen one ringed in tagSwatchChosenRing, 3 pixels wide.
const ColorDot::Look kTagSwatchLook{
    .diameter = 40, .ringWidth = 0.0, .currentRing = &AppColorRoles::tagSwatchChosenRing, .currentRingWidth = 3.0};
constexpr int kSwatchSpacing = 12;
constexpr int kRadius = 16;
// The content stays this far above the bottom edge (and above an on-screen keyboard).
constexpr int kBottomInset = 24;

QLabel* sectionLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    return label;
}

} // namespace

const QList<TagColor>& AddTagSheet::colors()
{
    // This is both the order on screen and the link between swatches and colours: choose pairs
    // m_swatches with this list by index, so the constructor must add one swatch per entry, in
    // this order.
    static const QList<TagColor> order{TagColor::yellow, TagColor::orange, TagColor::red, TagColor::blue, TagColor::purple, TagColor::green};
    return order;
}

AddTagSheet::AddTagSheet(QWidget* parent) : BottomSheet(nullptr, parent)
{
    setObjectName(u"AddTagSheet"_s);
    // The sheet keeps its light ground whatever the theme; its content follows the light theme to
    // read on it.
    const AppTheme& theme = AppTheme::light();
    setPanelColor(theme.roles.tagSheet);
    setPanelRadii(kRadius, kRadius, 0, 0);

    auto* content = new QWidget();
    AppTheme::applyTo(content, Brightness::light);
    QPalette ground = content->palette();
    ground.setColor(QPalette::Window, theme.roles.tagSheet);
    content->setPalette(ground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, kBottomInset);
    column->setSpacing(8);
    column->addWidget(sectionLabel(u"New tag"_s, theme.text.titleLarge));
    column->addSpacing(8);
    column->addWidget(sectionLabel(u"Name"_s, theme.text.labelLarge));
    m_name = new AppTextField();
    m_name->setObjectName(u"tagName"_s);
    m_name->setHint(u"e.g. Run, Pass, RPO, Trick"_s);
    m_name->setMaxLength(SavePlayDialogModel::kMaxTagNameLength);
    m_name->setHelperText(u"0/20"_s);
    column->addWidget(m_name);
    column->addWidget(sectionLabel(u"Color"_s, theme.text.labelLarge));
    auto* swatchRow = new QHBoxLayout();
    swatchRow->setSpacing(kSwatchSpacing);
    for (const TagColor color : colors()) {
        auto* dot = new ColorDot(displayColor(color).rgba(), kTagSwatchLook);
        dot->setObjectName(u"tagColor_"_s + QString(enumName(color)));
        // The colour is captured by value, so each swatch keeps its own after the loop has moved
        // on.
        connect(dot, &QAbstractButton::clicked, this, [this, color] { choose(color); });
        swatchRow->addWidget(dot);
        m_swatches.append(dot);
    }
    swatchRow->addStretch(1);
    column->addLayout(swatchRow);
    column->addSpacing(8);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new AppButton(u"Cancel"_s, AppButton::Variant::text);
    m_cancel->setObjectName(u"tagCancel"_s);
    m_add = new AppButton(u"Add tag"_s, AppButton::Variant::filled);
    m_add->setObjectName(u"tagAdd"_s);
    // The field starts empty and its textChanged handler has not run yet, so the disabled state is
    // set by hand.
    m_add->setEnabled(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_add);
    column->addLayout(actions);
    setContent(content);

    connect(m_name, &AppTextField::textChanged, this, [this](const QString& text) {
        // The counter shows the length as typed, while the button looks at the trimmed text: three
        // spaces show 3/20 and leave "Add tag" disabled.
        m_name->setHelperText(QString::number(text.size()) + u"/20"_s);
        m_add->setEnabled(!text.trimmed().isEmpty());
    });
    connect(m_name, &AppTextField::submitted, this, &AddTagSheet::add);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish({}); });
    connect(m_add, &QAbstractButton::clicked, this, &AddTagSheet::add);
    // Runs last because it needs the swatches to exist; it puts the first ring on yellow.
    choose(TagColor::yellow);
}

void AddTagSheet::choose(TagColor color)
{
    m_color = color;
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        m_swatches.at(i)->setCurrent(colors().at(i) == color);
    }
}

void AddTagSheet::add()
{
    // Enter in the field comes here without passing through the button and its enabled state, so
    // the text is checked again.
    if (!m_name->checkSavable()) {
        return;
    }
    const std::optional<PlayTag> tag = SavePlayDialogModel::newTag(m_name->text(), m_color);
    // newTag can give no tag, and a sheet that is already leaving must not finish a second time,
    // for example when Enter follows a click on the button.
    if (!tag || isLeaving()) {
        return;
    }
    // The colour travels as its integer value. tagFromResult reads these two keys and casts the
    // number back, so both places must change together.
    finish(QVariantMap{{u"name"_s, tag->name}, {u"color"_s, static_cast<int>(tag->color)}});
}

std::optional<PlayTag> AddTagSheet::tagFromResult(const QVariant& result)
{
    if (!result.isValid()) {
        return std::nullopt;
    }
    const QVariantMap map = result.toMap();
    return PlayTag{map.value(u"name"_s).toString(), static_cast<TagColor>(map.value(u"color"_s).toInt())};
}

void AddTagSheet::focusInitial()
{
    m_name->lineEdit()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<PlayTag>> showAddTagSheet(QWidget* context)
{
    auto* sheet = new AddTagSheet();
    const QVariant result = co_await sheet->open(context);
    co_return AddTagSheet::tagFromResult(result);
}
