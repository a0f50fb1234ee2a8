#pragma once

#include <app/widgets/canvas/mini_editor_card.h>

#include <QList>
#include <QRgb>

class AppIconButton;
class ColorDot;
class QLabel;

// The floating editor of a multi-selection that mixes kinds of elements: an edit icon, the number
// of selected elements followed by " items", eight colour dots that recolour every selected element,
// and a close cross that empties the multi-selection. At the bottom of the surface, at most 340 px
// wide; it shows while two or more kinds are multi-selected.
class MiniPropertiesEditor : public MiniEditorCard {
    Q_OBJECT
public:
    // Black, blue, red, green, orange, purple, grey, yellow.
    static const QList<QRgb>& palette();

    MiniPropertiesEditor(PlayProvider& provider, QWidget* parent);

    void refresh(QSizeF surface, int windowWidth) override;

    // The title for the provider's multi-selection: "<count> items".
    static QString titleFor(const PlayProvider& provider);

    QString title() const;
    const QList<ColorDot*>& colorDots() const { return m_dots; }
    AppIconButton* closeButton() const { return m_close; }

private:
    QLabel* m_title = nullptr;
    QList<ColorDot*> m_dots;
    AppIconButton* m_close = nullptr;
};
