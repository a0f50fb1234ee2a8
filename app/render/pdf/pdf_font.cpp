/*
 * Measures text and turns it into positioned glyph runs, one character at a time, without kerning
 * or ligatures. Widths, heights and runs all take the same path: the text is reduced to one line,
 * split into characters, and each character's glyphs are looked up in a cache that is filled on
 * first use. Metrics are taken at 1000 pixels and kept per unit of size, so measured and drawn
 * widths agree at whatever size the caller multiplies by. The caches sit in a shared Face and
 * change even through const methods.
 */
#include "pdf_font.h"

#include <QHash>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The size at which metrics are taken.
constexpr double kUnitsPerFace = 1000.0;
// Faces kept per size drawn; sizes of a document are few, a damaged one could ask for many.
constexpr qsizetype kMaxSizedFaces = 256;

// Judges single code units, so a carriage return and line feed count as two here; oneLine() joins
// such a pair.
bool isLineBreakOrTab(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Calls `visit` with each character of the text, a surrogate pair as one; a lone surrogate is
// U+FFFD.
template <typename Visit>
void forEachCharacter(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)));
            // Steps over the low half, which would otherwise be visited again as a lone surrogate.
            ++i;
        } else {
            visit(c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode()));
        }
    }
}

// The caller must have checked that offset + 1 lies inside the table. The casts to uchar keep
// bytes of 0x80 and above from being sign-extended: 0x07 0x6C reads as 1900.
quint16 bigEndian16(const QByteArray& table, qsizetype offset)
{
    return static_cast<quint16>((static_cast<uchar>(table.at(offset)) << 8) | static_cast<uchar>(table.at(offset + 1)));
}

// Ascender and descender (positive) per unit of size from a face's horizontal header.
std::optional<std::pair<double, double>> headerMetrics(const QRawFont& face)
{
    const QByteArray hhea = face.fontTable("hhea");
    const QByteArray head = face.fontTable("head");
    // The reads below reach byte 7 of hhea and byte 19 of head, hence the minimum sizes 8 and 20.
    if (hhea.size() < 8 || head.size() < 20) {
        return std::nullopt;
    }
    const double unitsPerEm = bigEndian16(head, 18);
    if (unitsPerEm <= 0) {
        return std::nullopt;
    }
    // The signed cast matters for the descender, normally negative: -500 in a 2048-unit face would
    // otherwise read as 65036. Negated and divided, it becomes about 0.244.
    const auto ascender = static_cast<qint16>(bigEndian16(hhea, 4));
    const auto descender = static_cast<qint16>(bigEndian16(hhea, 6));
    return std::pair{ascender / unitsPerEm, -descender / unitsPerEm};
}

} // namespace

// What one character draws, per unit of size. A placement's face is an index into Face::faces, its
// offset runs from the pen on the baseline with y down, and top is the height above the baseline,
// at least 0.
struct PdfFont::CharacterGlyphs {
    struct Placement {
        qsizetype face = 0;
        quint32 glyph = 0;
        QPointF offset;
    };
    QList<Placement> glyphs;
    double advance = 0.0;
    double top = 0.0;
};

struct PdfFont::Face {
    QFont font;
    // The face itself first, then the fallback faces in the order met; all at 1000 units.
    QList<QRawFont> faces;
    QHash<char32_t, CharacterGlyphs> characters;
    QHash<std::pair<qsizetype, qint64>, QRawFont> sized;
    double ascent = 0.0;
    double descent = 0.0;

    // Faces are only appended, never removed or reordered, because cached placements refer to them
    // by index.
    qsizetype indexOf(const QRawFont& face)
    {
        const auto found = std::find(faces.cbegin(), faces.cend(), face);
        if (found != faces.cend()) {
            return found - faces.cbegin();
        }
        faces.append(face);
        return faces.size() - 1;
    }

    const QRawFont& atSize(qsizetype index, double size)
    {
        // Sizes are keyed in steps of 1/4096, so doubles differing only by rounding noise share an
        // entry.
        const std::pair<qsizetype, qint64> key{index, std::llround(size * 4096.0)};
        const auto found = sized.constFind(key);
        if (found != sized.cend()) {
            return *found;
        }
        if (sized.size() >= kMaxSizedFaces) {
            // Drops all sized faces at once; they are rebuilt on demand. A returned reference
            // therefore holds only until the next call, and glyphRuns() copies the face into its
            // run straight away.
            sized.clear();
        }
        // A copy, so the entry in faces stays at 1000 units, which every cached metric assumes.
        QRawFont face = faces.at(index);
        face.setPixelSize(size);
        return *sized.insert(key, face);
    }
};

PdfFont::PdfFont(const QFont& face, const QString& fontFile) : m_face(std::make_shared<Face>())
{
    m_face->font = face;
    m_face->font.setPixelSize(static_cast<int>(kUnitsPerFace));
    m_face->font.setKerning(false);
    // Hinting would snap outlines and advances to the pixel grid, and the metrics would no longer
    // scale evenly.
    m_face->font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont& own = m_face->faces.emplace_back(QRawFont::fromFont(m_face->font));
    std::optional<std::pair<double, double>> metrics;
    if (!fontFile.isEmpty()) {
        metrics = headerMetrics(QRawFont(fontFile, kUnitsPerFace));
    }
    if (!metrics) {
        metrics = headerMetrics(own);
    }
    // Order of preference: the header of the given font file, the header of the loaded face, then
    // Qt's own figures for that face.
    std::tie(m_face->ascent, m_face->descent) = metrics.value_or(std::pair{own.ascent() / kUnitsPerFace, own.descent() / kUnitsPerFace});
}

QString PdfFont::familyName() const
{
    return m_face ? m_face->faces.first().familyName() : QString();
}

QString PdfFont::styleName() const
{
    return m_face ? m_face->faces.first().styleName() : QString();
}

double PdfFont::ascent() const
{
    return m_face ? m_face->ascent : 0.0;
}

double PdfFont::descent() const
{
    return m_face ? m_face->descent : 0.0;
}

// Needs a non-null m_face, which the callers check. The reference is good only until the next
// call, as an insertion may rehash the cache.
const PdfFont::CharacterGlyphs& PdfFont::glyphsOf(char32_t character) const
{
    Face& face = *m_face;
    const auto found = face.characters.constFind(character);
    if (found != face.characters.cend()) {
        return *found;
    }
    CharacterGlyphs glyphs;
    const QRawFont& own = face.faces.first();
    if (own.supportsCharacter(character)) {
        const QList<quint32> indexes = own.glyphIndexesForString(QString::fromUcs4(&character, 1));
        if (!indexes.isEmpty()) {
            const QList<QPointF> advances =
                own.advancesForGlyphIndexes(indexes, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
            glyphs.glyphs.append({0, indexes.first(), QPointF()});
            glyphs.advance = advances.first().x() / kUnitsPerFace;
            // Qt's glyph boxes have y down, so a top of -711 becomes 0.711. A glyph wholly below
            // the baseline counts as 0.
            glyphs.top = std::max(0.0, -own.boundingRect(indexes.first()).top() / kUnitsPerFace);
        }
    } else {
        // Qt's font fallback picks the face for a character this one lacks.
        QTextLayout layout(QString::fromUcs4(&character, 1), face.font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        glyphs.advance = line.isValid() ? line.horizontalAdvance() / kUnitsPerFace : 0.0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const qsizetype index = face.indexOf(run.rawFont());
            // Taken after indexOf(), which may grow the list and move its elements.
            const QRawFont& runFace = face.faces.at(index);
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                // Positions are relative to the line's top-left corner; offsets to its baseline.
                const QPointF offset(positions.at(i).x() / kUnitsPerFace, (positions.at(i).y() - line.ascent()) / kUnitsPerFace);
                glyphs.glyphs.append({index, indexes.at(i), offset});
                // The offset points down and the box top is negative above the baseline: an offset
                // of 0.1 and a top of -800 give 0.7.
                glyphs.top = std::max(glyphs.top, -offset.y() - runFace.boundingRect(indexes.at(i)).top() / kUnitsPerFace);
            }
        }
    }
    // One non-finite advance would spoil the pen position of every character after it.
    if (!std::isfinite(glyphs.advance)) {
        glyphs.advance = 0.0;
    }
    // Characters that yield no glyph are stored too, so the costly layout is not repeated for
    // them.
    return *face.characters.insert(character, glyphs);
}

QString PdfFont::oneLine(QStringView text)
{
    if (std::none_of(text.begin(), text.end(), isLineBreakOrTab)) {
        return text.toString();
    }
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Drops the return of a return and line feed pair, so the pair becomes one space:
        // "a\r\nb\tc" gives "a b c".
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue;
        }
        line.append(isLineBreakOrTab(c) ? QChar(u' ') : c);
    }
    return line;
}

// The sum is per unit of size: advances of 0.5 and 0.25 give 0.75, which is 9 points at size 12.
double PdfFont::advanceWidth(QStringView text) const
{
    if (!m_face) {
        return 0.0;
    }
    const QString line = oneLine(text);
    double width = 0.0;
    forEachCharacter(line, [&](char32_t c) { width += glyphsOf(c).advance; });
    return width;
}

double PdfFont::textAscent(QStringView text) const
{
    if (!m_face) {
        return 0.0;
    }
    const QString line = oneLine(text);
    double top = 0.0;
    forEachCharacter(line, [&](char32_t c) { top = std::max(top, glyphsOf(c).top); });
    return top;
}

// Gathers glyphs by face, giving at most one run per face in face order, not text order. That is
// harmless because each position is measured from the start of the whole text. A size that is
// zero, negative or not finite gives no runs.
QList<QGlyphRun> PdfFont::glyphRuns(QStringView text, double size) const
{
    QList<QGlyphRun> runs;
    if (!m_face || !std::isfinite(size) || size <= 0.0) {
        return runs;
    }
    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QList<Run> byFace;
    const QString line = oneLine(text);
    double pen = 0.0;
    forEachCharacter(line, [&](char32_t c) {
        const CharacterGlyphs& glyphs = glyphsOf(c);
        for (const CharacterGlyphs::Placement& placement : glyphs.glyphs) {
            if (byFace.size() <= placement.face) {
                // Growing to a later fallback face can leave empty slots before it, which the loop
                // below skips.
                byFace.resize(placement.face + 1);
            }
            byFace[placement.face].glyphs.append(placement.glyph);
            // The pen stays per unit of size and is scaled only here: after an advance of 0.6, the
            // next glyph at size 10 starts at x = 6.
            byFace[placement.face].positions.append(QPointF(pen + placement.offset.x(), placement.offset.y()) * size);
        }
        pen += glyphs.advance;
    });
    for (qsizetype i = 0; i < byFace.size(); ++i) {
        if (byFace.at(i).glyphs.isEmpty()) {
            continue;
        }
        QGlyphRun run;
        run.setRawFont(m_face->atSize(i, size));
        run.setGlyphIndexes(byFace.at(i).glyphs);
        run.setPositions(byFace.at(i).positions);
        runs.append(run);
    }
    return runs;
}
