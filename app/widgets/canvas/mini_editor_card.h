#pragma once

#include <app/render/box_shadow_cache.h>

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class AppCard;
class AppIconButton;
class ColorDot;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class PlayProvider;

// The base of the floating editors over the play surface: a card of the widget kit (corner radius
// 10, the theme's surface colour) lifted by an elevation-8 shadow, placed by its editor inside the
// surface. A press anywhere on the card is taken by it and never reaches the canvas; a press on the
// shadow around it passes through.
//
// An editor keeps no play data: refresh() decides from the provider whether it shows and what, and
// places the card; the canvas calls it on every change of the provider, of the surface's size and of
// the window's width. A hidden editor takes no space and no input.
class MiniEditorCard : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int kShadowRoom = 16;
    static constexpr int kCornerRadius = 10;

    MiniEditorCard(PlayProvider& provider, QWidget* parent);

    // Shows or hides the editor for the provider's state, on a surface of `surface` pixels, in a
    // window `windowWidth` pixels wide.
    virtual void refresh(QSizeF surface, int windowWidth) = 0;

    // The card's rectangle in the surface's pixels (without the shadow).
    QRectF cardRect() const;
    AppCard* card() const { return m_card; }

protected:
    PlayProvider& provider() const { return m_provider; }
    QVBoxLayout* cardLayout() const { return m_layout; }
    // Shows the editor where `place` puts a card of a given height (surface pixels): the card takes
    // the width `place` gives it and the height its content needs at that width.
    void showPlaced(const std::function<QRectF(double height)>& place);
    // Shows the editor at the bottom of the surface, at most `maxWidth` wide.
    void showAtBottom(QSizeF surface, double maxWidth);

    // Parts of the header rows.
    QLabel* addIcon(QBoxLayout* row, const QString& iconName, const QColor& color);
    // A bold title of pixel size 13.
    QLabel* addTitle(QBoxLayout* row);
    QList<ColorDot*> addColorDots(QBoxLayout* row, const QList<QRgb>& palette);
    AppIconButton* addCloseButton(QBoxLayout* row);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Takes a mouse event on the card, lets one on the shadow through.
    void takeOnCard(QMouseEvent* event);

    PlayProvider& m_provider;
    // The card's shadow picture, made again only when the card's size changes.
    BoxShadowCache m_shadow;
    AppCard* m_card = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
