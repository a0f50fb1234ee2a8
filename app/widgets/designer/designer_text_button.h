#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// A flat button that shows one line of text, cut with an ellipsis, and optionally a small icon
// after it and a thin box around it: the designer's play name (which opens the rename dialog) and
// its "Starting from:" formation menu.
class DesignerTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DesignerTextButton(const QString& text, QWidget* parent = nullptr);

    void setTextFont(const QFont& font);
    // The text's colour; the palette's text colour when invalid.
    void setTextColor(const QColor& color);
    // An icon after the text, in the text's colour; none when empty.
    void setTrailingIcon(const QString& iconName, int size);
    // A 1-pixel box of that colour with corner radius 4; none when invalid.
    void setBoxColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QColor m_textColor;
    QString m_iconName;
    int m_iconSize = 0;
    QColor m_boxColor;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
