#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

// A PDF document opened for a preview: the size of every page is known at once, a page's picture
// is rendered only when it is asked for (the pages a preview shows, at the size it shows them).
// Used on the GUI thread.
class PreviewDocument {
public:
    virtual ~PreviewDocument() = default;

    virtual int pageCount() const = 0;
    // The size of page `page` in points; empty for a page the document does not have.
    virtual QSizeF pagePointSize(int page) const = 0;
    // Page `page` as a picture on white of `pixels`; a null image for a page the document does not
    // have.
    virtual QImage renderPage(int page, QSize pixels) = 0;

    // A page of `points` at `pixelsPerPoint` pixels to a point (non-finite or not positive: 1, at
    // most 8), rounded, at least one pixel each way.
    static QSize pixelsOf(QSizeF points, double pixelsPerPoint);
};
