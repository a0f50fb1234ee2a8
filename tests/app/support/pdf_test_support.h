#pragma once

// Reading PDF documents back in tests: QtPdf opens the bytes, tells pages, sizes and text, and
// renders pages onto white at a chosen number of pixels per point.

#include <app/render/pdf/pdf_fonts.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace pdf_test {

// A suite whose tests share one PdfFonts, loaded when the suite starts.
class FontsSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { s_fonts = std::make_unique<PdfFonts>(); }
    static void TearDownTestSuite() { s_fonts.reset(); }
    static const PdfFonts& fonts() { return *s_fonts; }

private:
    static inline std::unique_ptr<PdfFonts> s_fonts;
};

class ReadBack {
public:
    explicit ReadBack(const QByteArray& bytes)
    {
        if (m_file.open()) {
            m_file.write(bytes);
            m_file.flush();
            m_document.load(m_file.fileName());
        }
    }

    bool ok() const { return m_document.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return m_document.pageCount(); }
    QSizeF pageSize(int page) const { return m_document.pagePointSize(page); }
    QString text(int page) { return m_document.getAllText(page).text(); }

    // Where the first `text` of the page stands, in points from the page's top-left corner (the
    // box of its glyphs' ink); an empty box when the page does not hold it.
    QRectF textBounds(int page, const QString& text)
    {
        const qsizetype at = this->text(page).indexOf(text);
        if (at < 0) {
            return QRectF();
        }
        return m_document.getSelectionAtIndex(page, static_cast<int>(at), static_cast<int>(text.size())).boundingRectangle();
    }

    // The page on white, `pixelsPerPoint` pixels to a point; pixel (x, y) covers the page's points
    // x .. x + 1 from the left and y .. y + 1 from the top (at 1 pixel per point). `flags` such as
    // ImageAliased show pictures pixel for pixel, unsmoothed.
    QImage render(int page, double pixelsPerPoint = 1.0, QPdfDocumentRenderOptions::RenderFlags flags = {})
    {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(flags);
        const QSizeF points = pageSize(page);
        const QSize pixels(static_cast<int>(std::lround(points.width() * pixelsPerPoint)),
                           static_cast<int>(std::lround(points.height() * pixelsPerPoint)));
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage(0, 0, m_document.render(page, pixels, options));
        painter.end();
        return image;
    }

private:
    QTemporaryFile m_file;
    QPdfDocument m_document;
};

// How often `needle` occurs in `bytes`.
inline qsizetype occurrences(const QByteArray& bytes, const QByteArray& needle)
{
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// What a PDF tool printed and how it ended.
struct ToolRun {
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a PDF tool of qpdf or poppler-utils (qpdf, pdftotext, pdffonts, pdftoppm): `before`, the
// document (written to a temporary file), then `after`. A tool that is not installed or does not
// start fails the running test: scripts/install_deps.sh installs them all, and a check that quietly
// skipped would check nothing.
inline ToolRun runPdfTool(const QString& program, const QStringList& before, const QByteArray& pdf,
                          const QStringList& after = {})
{
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed (scripts/install_deps.sh installs it)";
        return run;
    }
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        ADD_FAILURE() << "cannot write the document for " << program.toStdString();
        return run;
    }
    QProcess process;
    process.start(path, QStringList(before) << file.fileName() << after);
    // No time-out: the tool's work, not the machine's speed, decides when it ends.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not run: " << process.errorString().toStdString();
        return run;
    }
    run.ran = true;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The document's text as pdftotext lays it out (-layout), one entry per page; empty (and the test
// failed) when pdftotext cannot read it.
inline QStringList layoutText(const QByteArray& pdf)
{
    const ToolRun run = runPdfTool(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")}, pdf,
                                   {QStringLiteral("-")});
    if (!run.ran || run.exitCode != 0) {
        ADD_FAILURE() << "pdftotext failed: " << run.err.toStdString();
        return {};
    }
    QStringList pages = QString::fromUtf8(run.out).split(QLatin1Char('\f'));
    // Every page ends with a form feed: the last piece is what follows the last page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// Whether qpdf finds the document's structure sound (its cross-reference table, objects and
// streams); its complaints when not.
inline testing::AssertionResult qpdfChecks(const QByteArray& pdf)
{
    const ToolRun run = runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check")}, pdf);
    if (!run.ran) {
        return testing::AssertionFailure() << "qpdf did not run";
    }
    if (run.exitCode != 0) {
        return testing::AssertionFailure() << "qpdf --check: " << run.out.toStdString() << run.err.toStdString();
    }
    return testing::AssertionSuccess();
}

// pdffonts' table of the document's fonts (name, type, encoding, embedded, subset, …).
inline QString fontTable(const QByteArray& pdf)
{
    const ToolRun run = runPdfTool(QStringLiteral("pdffonts"), {}, pdf);
    EXPECT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
    return QString::fromUtf8(run.out);
}

// The pixel under page point (x, y) (y up) of a portrait Letter page rendered at `scale`.
inline QRgb pixelAt(const QImage& page, double x, double y, double scale = 1.0)
{
    return page.pixel(static_cast<int>(x * scale), static_cast<int>((792.0 - y) * scale));
}

} // namespace pdf_test
