#pragma once

#include <QPointer>
#include <QScrollArea>

// A vertical scroll area as tall as its content, but never taller than a share of another widget's
// height (the page it stands in): below that it takes exactly the content's height and shows no
// scroll bar; above it, it keeps the share and scrolls. So a stack of panels above a list leaves
// the list the rest of the page however many panels show. It follows the content as it grows or
// shrinks and the page as it is resized.
class CappedScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes ownership of the content; `share` is 0..1 of `page`'s height.
    CappedScrollArea(QWidget* content, QWidget* page, double share, QWidget* parent = nullptr);

    // The height it takes now: the content's height for the area's width, capped.
    int cappedHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight() const;

    QPointer<QWidget> m_page;
    double m_share;
};
