#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

// One face of the PDF writer. Every metric is taken once per character from the face set at 1000
// units and kept per unit of font size, so that a text measures the same at every size and its
// width is the sum of its characters' advances: no hinting, no kerning, no ligatures. (Metrics of a
// face at a small size round each advance to 1/64 of a unit; metrics for the screen are taken at
// the screen's resolution, a third too wide for points.)
//
// The face is the font file registered with Qt's font database, so that the PDF writer embeds it
// (as a TrueType subset with a text map). A character the face lacks is set in the face that Qt's
// font fallback finds for it, character by character; one that no face has prints as the face's
// missing-glyph box. Nothing ever fails.
//
// Texts are one line: line breaks ("\r\n" counts as one) and tabs are measured and drawn as single
// spaces.
//
// Copies share one face and its caches; the caches are not guarded, so a face is used on one
// thread.
class PdfFont {
public:
    // No face: every text measures 0 and has no glyphs.
    PdfFont() = default;
    // `face` as a family, weight and style; its size and other settings are not used. The ascent
    // and descent come from the horizontal header of `fontFile` when given (the file the face was
    // registered from: Qt may set a family from another of its files, such as a Type 1 copy
    // without that header), else from the face's own.
    explicit PdfFont(const QFont& face, const QString& fontFile = QString());

    bool isNull() const { return !m_face; }
    QString familyName() const;
    QString styleName() const;

    // Of the face's horizontal header, per unit of font size: the ascender above the baseline and
    // the descender below it (both positive).
    double ascent() const;
    double descent() const;

    // Width of the text per unit of font size: the sum of its characters' advances.
    double advanceWidth(QStringView text) const;
    // Height of the text's highest glyph top above the baseline, per unit of font size (0 for an
    // empty text or one of spaces).
    double textAscent(QStringView text) const;

    // The glyphs of the text at `size`, one run per face used, positioned from the start of the
    // baseline at (0, 0), x to the right, in units of the size's pixels (points on the PDF page).
    QList<QGlyphRun> glyphRuns(QStringView text, double size) const;

    // The text as one line: each line break ("\r\n" as one) and each tab becomes a single space.
    static QString oneLine(QStringView text);

private:
    struct Face;
    struct CharacterGlyphs;
    const CharacterGlyphs& glyphsOf(char32_t character) const;

    std::shared_ptr<Face> m_face;
};
