#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class PreviewDocument;

// One page of a preview document, shown at a fixed scale inside a frame line. The page's picture is
// rendered at the first paint, so that of a long document in a scroll area only the pages scrolled
// to are ever rendered; it is kept for later paints.
class PreviewPageView : public QWidget {
    Q_OBJECT
public:
    PreviewPageView(std::shared_ptr<PreviewDocument> document, int page, double pixelsPerPoint, QWidget* parent = nullptr);

    int page() const { return m_page; }
    // Whether the page's picture was rendered (it has been painted).
    bool isRendered() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<PreviewDocument> m_document;
    int m_page;
    QSize m_pixels;
    QImage m_picture;
};
