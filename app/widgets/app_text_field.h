#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppIconButton;
class QLineEdit;
class QVariantAnimation;

// A filled text field: rounded fill without a border line, a label that rests inside the field
// and floats above the text when the field has focus or content, an optional leading icon, an
// eye button in password mode, and one line of supporting text below (the helper text, or the
// error text in the error colour).
//
// Validation runs only when asked (validate(), e.g. when a form's main button is pressed); its
// message stays until the next validation. A text that can't be saved (SavableText: a lone
// surrogate, e.g. from a paste) fails every validation, and checkSavable(), with
// SavableText::refusal() as its message, before the field's own validator is asked. Enter emits submitted(). An input formatter may
// rewrite every edit (for instance to upper-case and group a code as it is typed).
class AppTextField : public QWidget {
    Q_OBJECT
public:
    // Answers the error text for a value, or an empty text when the value passes.
    using Validator = std::function<QString(const QString& value)>;
    struct EditValue {
        QString text;
        int cursor = 0;
    };
    // Given the value before and after an edit, answers the value to keep.
    using InputFormatter = std::function<EditValue(const EditValue& before, const EditValue& after)>;

    // Colours for screens with a fixed look; invalid members keep the theme's colour.
    struct Colors {
        QColor fill;
        QColor text;
        QColor label;
        QColor focusedLabel;
        QColor icon;
        QColor focusedBorder;
        QColor error;
        QColor supporting;
    };

    explicit AppTextField(const QString& label = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // Shown in the empty field while it has focus.
    void setHint(const QString& hint);
    void setHelperText(const QString& text);
    void setLeadingIcon(const QString& iconName);

    // Hides the characters and shows an eye button that toggles hiding (hidden at first).
    void setPasswordMode(bool enabled);
    bool isTextHidden() const;
    void setTextHidden(bool hidden);
    AppIconButton* visibilityButton() const { return m_eye; }

    // Keeps room for one line of supporting text below the field even when there is none, so a
    // message that appears (one line) moves nothing around the field.
    void setReservesSupportingLine(bool reserves);
    bool reservesSupportingLine() const { return m_reservesSupportingLine; }

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Runs the validator on the current text, shows or clears its message; answers whether it passed.
    bool validate();
    // Shows the refusal and answers false when the text can't be saved; otherwise clears that
    // message (and no other) and answers true. What takes a field's text to keep asks this first.
    bool checkSavable();
    QString errorText() const { return m_error; }
    void setErrorText(const QString& error);
    void clearError() { setErrorText({}); }

    void setInputFormatter(InputFormatter formatter) { m_formatter = std::move(formatter); }
    void setMaxLength(int length);
    void setReadOnly(bool readOnly);
    void setFieldInputHints(Qt::InputMethodHints hints);

    void setCustomColors(const Colors& colors);
    // A border drawn while the field has focus; the default theme draws none.
    void setFocusedBorderColor(const QColor& color);

    QLineEdit* lineEdit() const { return m_edit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void textChanged(const QString& text);
    // Only edits by the user, after formatting.
    void textEdited(const QString& text);
    // Enter was pressed in the field.
    void submitted();
    // Escape was pressed in the field. While anything listens, the key goes no further (a screen
    // beneath would otherwise take it as "back").
    void escapePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isFloating() const;
    void updateFloat(bool animate);
    void layoutChildren();
    void applyColors();
    QColor color(const QColor& custom, const QColor& themed) const;
    int supportingHeight(int width) const;
    QString supportingText() const { return m_error.isEmpty() ? m_helper : m_error; }
    void onEdited(const QString& text);

    QLineEdit* m_edit = nullptr;
    AppIconButton* m_eye = nullptr;
    QVariantAnimation* m_float = nullptr;
    QString m_label;
    QString m_hint;
    QString m_helper;
    QString m_error;
    QString m_leadingIcon;
    Validator m_validator;
    InputFormatter m_formatter;
    EditValue m_lastValue;
    Colors m_custom;
    qreal m_floatProgress = 0.0;
    bool m_formatting = false;
    bool m_reservesSupportingLine = false;
};
