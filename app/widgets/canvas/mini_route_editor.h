#pragma once

#include <app/models/play_enums.h>
#include <app/widgets/canvas/mini_editor_card.h>

#include <QList>
#include <QRgb>

class AppIconButton;
class ColorDot;
class MiniPill;
class QLabel;

// The floating editor of the selected route, of one selected segment of it, or of several selected
// routes (MiniRouteEditorModel decides): a header with a route icon, the title, seven colour dots
// and a close cross, and a row of style pills ("Solid", "Dashed", "Squiggly"), end-mark pills ("→"
// Arrow, "┃" Block, "—" None) and a delete button. The current colour's dot and the current style's
// and end mark's pills are marked. Anchored near a single route, at the bottom otherwise, at most
// 420 px wide; only in windows wider than 900 px.
class MiniRouteEditor : public MiniEditorCard {
    Q_OBJECT
public:
    // Black, blue, red, green, orange, purple, white.
    static const QList<QRgb>& palette();

    MiniRouteEditor(PlayProvider& provider, QWidget* parent);

    void refresh(QSizeF surface, int windowWidth) override;

    QString title() const;
    const QList<ColorDot*>& colorDots() const { return m_dots; }
    // Solid, dashed, squiggly.
    const QList<MiniPill*>& stylePills() const { return m_stylePills; }
    // Arrow, block, none.
    const QList<MiniPill*>& tipPills() const { return m_tipPills; }
    AppIconButton* closeButton() const { return m_close; }
    AppIconButton* deleteButton() const { return m_delete; }

private:
    QLabel* m_title = nullptr;
    QList<ColorDot*> m_dots;
    QList<MiniPill*> m_stylePills;
    QList<MiniPill*> m_tipPills;
    AppIconButton* m_close = nullptr;
    AppIconButton* m_delete = nullptr;
};
