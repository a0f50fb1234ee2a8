/*
 * Wraps a frameless QLineEdit in a painted container with a floating label, an optional leading
 * icon, a password eye and a supporting line below. The line edit holds the text and the focus;
 * this widget paints everything around it and passes its signals on. User edits run through
 * onEdited(), where a formatter may replace them, while texts set by code bypass it. Focus and
 * text changes feed updateFloat(), which moves the label by animating m_floatProgress between 0
 * (resting) and 1 (floated). Errors come from validate() or checkSavable() and go through
 * setErrorText().
 */
#include "app_text_field.h"

#include <app/models/savable_text.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kContainerHeight = 56;
constexpr int kPadding = 16;
constexpr int kLeadingIconSize = 24;
constexpr int kSupportingGap = 4;

qreal interpolate(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

} // namespace

AppTextField::AppTextField(const QString& label, QWidget* parent) : QWidget(parent), m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    // Makes Qt repaint on enter and leave, which the hover tint in paintEvent() relies on.
    setAttribute(Qt::WA_Hover);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"appTextFieldInput"_s);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(label);
    m_edit->installEventFilter(this);
    // Focus given to this widget lands in the line edit; AppForm::validate() counts on this when
    // it focuses the first failing field.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    m_float = new QVariantAnimation(this);
    m_float->setDuration(150);
    m_float->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_float, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_floatProgress = value.toReal();
        layoutChildren();
        update();
    });

    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // onEdited() is putting the formatted text in place and announces the change itself.
        if (m_formatting) {
            return;
        }
        updateFloat(true);
        emit textChanged(m_edit->text());
    });
    connect(m_edit, &QLineEdit::textEdited, this, &AppTextField::onEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, &AppTextField::submitted);

    applyColors();
    updateFloat(false);
}

QString AppTextField::text() const
{
    return m_edit->text();
}

void AppTextField::setText(const QString& text)
{
    // setText() on the line edit doesn't emit textEdited, so onEdited() won't record this value.
    // Without this line the formatter would compare the next edit with an outdated text.
    m_lastValue = {text, static_cast<int>(text.size())};
    m_edit->setText(text);
    m_edit->setModified(false);
}

void AppTextField::setLabel(const QString& label)
{
    m_label = label;
    m_edit->setAccessibleName(label);
    updateFloat(false);
    update();
}

void AppTextField::setHint(const QString& hint)
{
    m_hint = hint;
    updateFloat(false);
}

void AppTextField::setHelperText(const QString& text)
{
    m_helper = text;
    updateGeometry();
    update();
}

void AppTextField::setLeadingIcon(const QString& iconName)
{
    m_leadingIcon = iconName;
    layoutChildren();
    update();
}

void AppTextField::setPasswordMode(bool enabled)
{
    if (!enabled) {
        // Deleting the button also ends its connection; the layout afterwards gives its room back
        // to the text.
        delete m_eye;
        m_eye = nullptr;
        m_edit->setEchoMode(QLineEdit::Normal);
        layoutChildren();
        return;
    }
    if (m_eye == nullptr) {
        // Checked while the characters are hidden: a crossed-out eye; an open eye while shown.
        m_eye = new AppIconButton(u"visibility"_s, tr("Show password"), this);
        m_eye->setCheckedIconName(u"visibility_off"_s);
        m_eye->setCheckable(true);
        m_eye->setCursor(Qt::PointingHandCursor);
        connect(m_eye, &QAbstractButton::toggled, this, [this](bool hidden) {
            // The eye's checked state decides the echo mode, so a click and setTextHidden() take
            // the same path.
            m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
            m_eye->setToolTip(hidden ? tr("Show password") : tr("Hide password"));
            m_eye->setAccessibleName(m_eye->toolTip());
        });
        m_edit->setInputMethodHints(m_edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        setTabOrder(m_edit, m_eye);
    }
    m_eye->setChecked(true);
    // setChecked() emits toggled only when the state changes, so the echo mode is also set
    // directly.
    m_edit->setEchoMode(QLineEdit::Password);
    // A new eye has no icon colour yet; applyColors() gives it one only once m_eye exists.
    applyColors();
    layoutChildren();
    m_eye->show();
}

bool AppTextField::isTextHidden() const
{
    return m_edit->echoMode() != QLineEdit::Normal;
}

void AppTextField::setTextHidden(bool hidden)
{
    // Going through the eye keeps its icon and tooltip in step with the echo mode.
    if (m_eye != nullptr) {
        m_eye->setChecked(hidden);
    } else {
        m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    }
}

bool AppTextField::validate()
{
    // A text that can't be saved fails before the validator is asked, so the refusal is the
    // message shown.
    if (!checkSavable()) {
        return false;
    }
    // The validator answers a message, and an empty one means the text passed. Without a validator
    // any earlier error is cleared.
    setErrorText(m_validator ? m_validator(text()) : QString());
    return m_error.isEmpty();
}

bool AppTextField::checkSavable()
{
    if (!SavableText::isSavable(text())) {
        setErrorText(SavableText::refusal());
        return false;
    }
    // Only the refusal is withdrawn here. An error from the validator stays, since this check says
    // nothing about it.
    if (m_error == SavableText::refusal()) {
        clearError();
    }
    return true;
}

void AppTextField::setErrorText(const QString& error)
{
    // An unchanged message costs no new layout or repaint, so checks may run often.
    if (m_error == error) {
        return;
    }
    m_error = error;
    m_edit->setAccessibleDescription(error);
    applyColors();
    updateGeometry();
    update();
}

void AppTextField::setMaxLength(int length)
{
    m_edit->setMaxLength(length);
}

void AppTextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

void AppTextField::setFieldInputHints(Qt::InputMethodHints hints)
{
    // Replaces the whole set of hints, while setPasswordMode() adds its own to those present; on a
    // password field, call this first.
    m_edit->setInputMethodHints(hints);
}

void AppTextField::setCustomColors(const Colors& colors)
{
    m_custom = colors;
    applyColors();
    update();
}

void AppTextField::setFocusedBorderColor(const QColor& color)
{
    m_custom.focusedBorder = color;
    // A repaint is enough, since only paintEvent() reads this colour.
    update();
}

QColor AppTextField::color(const QColor& custom, const QColor& themed) const
{
    // An invalid colour means "not customised" and falls back to the theme.
    return custom.isValid() ? custom : themed;
}

void AppTextField::onEdited(const QString& text)
{
    if (m_formatter) {
        const EditValue after{text, m_edit->cursorPosition()};
        // The formatter sees the value before and after the edit, each with its cursor, and
        // answers the value to keep.
        const EditValue kept = m_formatter(m_lastValue, after);
        // The cursor is compared too, since a formatter may keep the text and only move the
        // cursor.
        if (kept.text != text || kept.cursor != after.cursor) {
            // Silences the textChanged handler while the text is new but the cursor is not yet in
            // place; textChanged is emitted by hand below.
            m_formatting = true;
            m_edit->setText(kept.text);
            // Keeps a formatter's cursor inside its text: 5 in a text of two characters becomes 2.
            m_edit->setCursorPosition(qBound(0, kept.cursor, static_cast<int>(kept.text.size())));
            m_formatting = false;
            if (kept.text != text) {
                updateFloat(true);
                emit textChanged(kept.text);
            }
        }
    }
    // Read back from the line edit rather than from the formatter's answer, because a maximum
    // length may have cut the text.
    m_lastValue = {m_edit->text(), m_edit->cursorPosition()};
    emit textEdited(m_edit->text());
}

bool AppTextField::isFloating() const
{
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

void AppTextField::updateFloat(bool animate)
{
    // Without a label nothing has to move, so the field counts as floated from the start.
    const qreal target = (m_label.isEmpty() || isFloating()) ? 1.0 : 0.0;
    // The hint shows only where the label does not stand.
    const bool showHint = m_label.isEmpty() || m_edit->hasFocus();
    m_edit->setPlaceholderText(showHint ? m_hint : QString());
    // qFuzzyCompare is unreliable when a value is 0, so both sides are raised by 1. A running
    // animation is never skipped, because it may be heading for the other end.
    if (qFuzzyCompare(target + 1.0, m_floatProgress + 1.0) && m_float->state() != QAbstractAnimation::Running) {
        return;
    }
    m_float->stop();
    if (!animate || !isVisible()) {
        m_floatProgress = target;
        layoutChildren();
        update();
        return;
    }
    // Starts from the present progress, so a focus change in the middle of a move turns the label
    // round without a jump.
    m_float->setStartValue(m_floatProgress);
    m_float->setEndValue(target);
    m_float->start();
}

void AppTextField::setReservesSupportingLine(bool reserves)
{
    m_reservesSupportingLine = reserves;
    updateGeometry();
}

int AppTextField::supportingHeight(int width) const
{
    const QString supporting = supportingText();
    const QFontMetrics metrics(AppTheme::of(this).text.bodySmall);
    // Room for one line is kept even when it is empty, so that a short message doesn't push the
    // widgets below down.
    const int reserved = m_reservesSupportingLine ? kSupportingGap + metrics.height() : 0;
    if (supporting.isEmpty()) {
        return reserved;
    }
    // The text wraps within the padding: a width of 280 leaves 248. The 1000 is just a generous
    // height, and qMax keeps the width positive in a very narrow field.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, qMax(1, width - 2 * kPadding), 1000),
                                              Qt::TextWordWrap, supporting);
    // A text that wraps to 32 pixels needs 36 here, which makes heightForWidth() answer 92.
    return qMax(reserved, kSupportingGap + bounds.height());
}

QSize AppTextField::sizeHint() const
{
    return {280, heightForWidth(280)};
}

QSize AppTextField::minimumSizeHint() const
{
    return {120, kContainerHeight};
}

int AppTextField::heightForWidth(int width) const
{
    return kContainerHeight + supportingHeight(width);
}

void AppTextField::layoutChildren()
{
    const AppTheme& theme = AppTheme::of(this);
    // With an icon the text starts at 12 + 24 + 16 = 52, without one at 16.
    const int left = m_leadingIcon.isEmpty() ? kPadding : 12 + kLeadingIconSize + 16;
    int right = width() - kPadding;
    if (m_eye != nullptr) {
        const int size = 40;
        // In a field 280 wide the eye stands at x = 236, y = 8, and the text must end at 232.
        m_eye->setGeometry(width() - 4 - size, (kContainerHeight - size) / 2, size, size);
        right = m_eye->x() - 4;
    }
    const QFontMetrics metrics(theme.text.bodyLarge);
    const int editHeight = metrics.height() + 4;
    int top = (kContainerHeight - editHeight) / 2;
    // The text sits low even while the label rests, so it doesn't move when the label floats up.
    // Without a label it is centred.
    if (!m_label.isEmpty()) {
        // Beneath the floated label.
        top = 8 + QFontMetrics(theme.text.bodySmall).height() + 1;
    }
    // The minimum of 10 keeps the width positive when the field is narrower than its icons and
    // padding.
    m_edit->setGeometry(left, top, qMax(10, right - left), editHeight);
}

void AppTextField::applyColors()
{
    const AppTheme& theme = AppTheme::of(this);
    m_edit->setFont(theme.text.bodyLarge);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, color(m_custom.text, theme.colors.onSurface));
    palette.setColor(QPalette::PlaceholderText, color(m_custom.label, theme.colors.onSurfaceVariant));
    palette.setColor(QPalette::Base, Qt::transparent); // the field paints its own fill
    palette.setColor(QPalette::Highlight, AppTheme::withOpacity(color(m_custom.focusedLabel, theme.colors.primary), 0.45));
    palette.setColor(QPalette::HighlightedText, color(m_custom.text, theme.colors.onSurface));
    m_edit->setPalette(palette);
    if (m_eye != nullptr) {
        m_eye->setIconColor(color(m_custom.icon, theme.colors.onSurfaceVariant));
    }
}

void AppTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const bool focused = m_edit->hasFocus();
    const bool hasError = !m_error.isEmpty();
    // Scales the opacity of the icon, the label and the supporting text; the container's fill uses
    // its own factor.
    const qreal disabled = isEnabled() ? 1.0 : theme.state.disabledContent;
    const QRectF container(0, 0, width(), kContainerHeight);
    const qreal radius = theme.shape.input;

    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::withOpacity(color(m_custom.fill, theme.inputFill), isEnabled() ? 1.0 : 0.6));
    painter.drawRoundedRect(container, radius, radius);
    if (isEnabled() && underMouse() && !focused) {
        painter.setBrush(AppTheme::withOpacity(c.onSurface, 0.04));
        painter.drawRoundedRect(container, radius, radius);
    }
    const QColor errorColor = color(m_custom.error, c.error);
    if (focused || hasError) {
        // A border is drawn only when a custom focused border colour is set; an error then
        // replaces that colour with the error colour.
        const QColor border = hasError && m_custom.focusedBorder.isValid() ? errorColor : m_custom.focusedBorder;
        if (border.isValid()) {
            // A field in error keeps showing whether it has the focus: a thin line without it, a
            // thick line with a halo inside it with it.
            const qreal width = focused ? 2.0 : 1.0;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(border, width));
            // Half the pen's width, so that the line stays inside the container at either
            // thickness.
            const qreal inset = width / 2.0;
            painter.drawRoundedRect(container.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
            if (focused && hasError) {
                painter.setPen(QPen(AppTheme::withOpacity(border, 0.35), 3.0));
                // The focused line covers the outer 2 pixels. A 3-pixel pen centred at 3.5 covers
                // 2 to 5, so the halo joins it without a gap.
                painter.drawRoundedRect(container.adjusted(3.5, 3.5, -3.5, -3.5), radius - 3.5, radius - 3.5);
            }
        }
    }

    const QColor iconColor = AppTheme::withOpacity(color(m_custom.icon, c.onSurfaceVariant), disabled);
    if (!m_leadingIcon.isEmpty()) {
        MaterialIcons::paint(&painter, QRectF(12, (kContainerHeight - kLeadingIconSize) / 2.0, kLeadingIconSize, kLeadingIconSize),
                             m_leadingIcon, iconColor);
    }

    if (!m_label.isEmpty()) {
        QColor labelColor = color(m_custom.label, c.onSurfaceVariant);
        if (hasError) {
            labelColor = errorColor;
        } else if (focused) {
            labelColor = color(m_custom.focusedLabel, c.primary);
        }
        labelColor = AppTheme::withOpacity(labelColor, disabled);
        const QFont restFont = theme.text.bodyLarge;
        const QFont floatFont = theme.text.bodySmall;
        QFont font = restFont;
        // Needs theme fonts sized in pixels, since pixelSize() answers -1 for a font sized in
        // points. Between 16 and 12, half the progress gives 14.
        font.setPixelSize(qRound(interpolate(restFont.pixelSize(), floatFont.pixelSize(), m_floatProgress)));
        const QFontMetrics metrics(font);
        const qreal restTop = (kContainerHeight - QFontMetrics(restFont).height()) / 2.0;
        // The label rises from the vertical centre to 8 pixels from the top, the same 8 that
        // layoutChildren() leaves above the floated label.
        const qreal top = interpolate(restTop, 8.0, m_floatProgress);
        painter.setFont(font);
        painter.setPen(labelColor);
        const qreal left = m_edit->x();
        // The label may run up to the eye or the right padding, and is shortened with an ellipsis
        // beyond that.
        const qreal available = (m_eye != nullptr ? m_eye->x() : width() - kPadding) - left;
        painter.drawText(QRectF(left, top, available, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(m_label, Qt::ElideRight, static_cast<int>(available)));
    }

    const QString supporting = supportingText();
    if (!supporting.isEmpty()) {
        painter.setFont(theme.text.bodySmall);
        painter.setPen(AppTheme::withOpacity(hasError ? errorColor : color(m_custom.supporting, c.onSurfaceVariant),
                                             disabled));
        painter.drawText(QRectF(kPadding, kContainerHeight + kSupportingGap, width() - 2 * kPadding,
                                height() - kContainerHeight - kSupportingGap),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, supporting);
    }
}

void AppTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AppTextField::mousePressEvent(QMouseEvent* event)
{
    // A press on the icon, the label or the padding starts editing too; one on the supporting line
    // below doesn't.
    if (event->button() == Qt::LeftButton && event->position().y() < kContainerHeight) {
        m_edit->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AppTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The fonts come from the theme as well, so the children are placed again and the height
        // is reported anew.
        applyColors();
        layoutChildren();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event)
{
    // The focus has already moved when these events arrive, so hasFocus() in updateFloat() is up
    // to date. The event itself still goes on to the line edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        updateFloat(true);
        update();
    }
    // Escape is taken only when something listens to escapePressed; otherwise it goes on, so that
    // an enclosing dialog can still close on it.
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        isSignalConnected(QMetaMethod::fromSignal(&AppTextField::escapePressed))) {
        event->accept();
        emit escapePressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
