#include "material_icons.h"

#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QRawFont>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kFontPath = u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s;
const QString kCodepointsPath = u"/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"_s;

struct IconFont {
    // The font file's bytes, mapped once; every thread makes its raw fonts from them.
    QByteArray data;
    // The name table's text, mapped once, and its names (views into that text) with their code
    // points, sorted by name.
    QByteArray codepointText;
    std::vector<std::pair<QByteArrayView, char32_t>> codepoints;
};

// The files mapped by mappedFile, open (and so mapped) until the process ends: fonts made from
// their bytes may be in use until then. Neither they nor this list are ever destroyed, on purpose;
// the list keeps them reachable to the very end, so that nothing of them counts as lost.
std::vector<QFile*>& mappedFiles()
{
    static auto* files = new std::vector<QFile*>();
    return *files;
}

// A file's bytes, mapped for the rest of the process (read where it cannot be mapped). Mapped,
// nothing is copied and only the pages used are ever touched: reading the font and its table
// into memory took milliseconds of the start.
QByteArray mappedFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->size() <= 0) {
        return {};
    }
    const qint64 size = file->size();
    if (const uchar* bytes = file->map(0, size); bytes != nullptr) {
        mappedFiles().push_back(file.release());
        return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    }
    return file->readAll();
}

// One line of the table, `"name": hex,` (the comma optional, blanks around the parts), read into
// `name` and `value`; false for any other line. Read by hand: the table has some 2,000 lines and is
// read while the first screen is built.
bool readCodepointLine(QByteArrayView line, QByteArrayView* name, uint* value)
{
    line = line.trimmed();
    if (line.endsWith(',')) {
        line.chop(1);
        line = line.trimmed();
    }
    if (line.size() < 4 || line.front() != '"') {
        return false;
    }
    const qsizetype nameEnd = line.indexOf('"', 1);
    if (nameEnd <= 1) {
        return false;
    }
    const QByteArrayView candidate = line.sliced(1, nameEnd - 1);
    for (const char c : candidate) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    QByteArrayView rest = line.sliced(nameEnd + 1).trimmed();
    if (!rest.startsWith(':')) {
        return false;
    }
    rest = rest.sliced(1).trimmed();
    if (rest.isEmpty()) {
        return false;
    }
    for (const char c : rest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    bool ok = false;
    *value = rest.toUInt(&ok, 16);
    *name = candidate;
    return ok;
}

// The table lists one icon a line as `"name": hex,`. The names are views into `text`, which
// must outlive them; a name listed twice keeps its last code point.
std::vector<std::pair<QByteArrayView, char32_t>> readCodepoints(QByteArrayView text)
{
    std::vector<std::pair<QByteArrayView, char32_t>> table;
    table.reserve(static_cast<std::size_t>(text.count('\n')) + 1);
    QByteArrayView rest = text;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        QByteArrayView name;
        uint value = 0;
        if (readCodepointLine(line, &name, &value) && value > 0) {
            table.emplace_back(name, static_cast<char32_t>(value));
        }
    }
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto lastOfEach = std::unique(table.rbegin(), table.rend(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; });
    table.erase(table.begin(), lastOfEach.base());
    return table;
}

const IconFont& iconFont()
{
    static const IconFont font = [] {
        IconFont loaded;
        loaded.data = mappedFile(kFontPath);
        loaded.codepointText = mappedFile(kCodepointsPath);
        loaded.codepoints = readCodepoints(loaded.codepointText);
        if (loaded.data.isEmpty() || loaded.codepoints.empty()) {
            std::fprintf(stderr, "[icons] Material Icons font or its codepoint table is missing\n");
        }
        return loaded;
    }();
    return font;
}

// The icon font at a pixel size, drawn from the TrueType file itself. A QFont of its family would
// not do: the system's font list holds the same family three times (TrueType, WOFF and WOFF2
// files) and Qt takes the WOFF2 one, which FreeType decompresses (Brotli) for every thread that
// draws its first icon, some 10 ms. The GUI thread keeps its fonts, one a size; another thread
// makes one for each call.
QRawFont rawFont(int pixelSize)
{
    if (QThread::currentThread() != qGuiApp->thread()) {
        return QRawFont(iconFont().data, pixelSize, QFont::PreferNoHinting);
    }
    // The bytes are made into a font once; the other sizes are copies of it at their size, which
    // share its parsed face and its rendering settings. A font made from the bytes for each size
    // would parse the file and ask fontconfig for those settings again, about 0.3 ms a size.
    static auto* const fonts = new QHash<int, QRawFont>();
    auto found = fonts->constFind(pixelSize);
    if (found == fonts->constEnd()) {
        QRawFont font = fonts->isEmpty() ? QRawFont(iconFont().data, pixelSize, QFont::PreferNoHinting)
                                         : fonts->cbegin().value();
        font.setPixelSize(pixelSize);
        found = fonts->insert(pixelSize, font);
    }
    return *found;
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color, int size)
        : m_name(std::move(name)), m_color(std::move(color)), m_size(size)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.38f);
        }
        MaterialIcons::paint(painter, QRectF(rect), m_name, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return out;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap out(size * scale);
        out.setDevicePixelRatio(scale);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return out;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    QIconEngine* clone() const override { return new GlyphIconEngine(m_name, m_color, m_size); }
    QString key() const override { return u"material-glyph"_s; }

private:
    QString m_name;
    QColor m_color;
    int m_size = 24;
};

} // namespace

QIcon MaterialIcons::icon(const QString& name, const QColor& color, int size)
{
    return QIcon(new GlyphIconEngine(name, color, size));
}

QPixmap MaterialIcons::pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap out(QSize(size, size) * devicePixelRatio);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paint(&painter, QRectF(0, 0, size, size), name, color);
    return out;
}

void MaterialIcons::paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color)
{
    const char32_t code = codepoint(name);
    if (code == 0 || !available() || qGuiApp == nullptr) {
        return;
    }
    const int pixelSize = qMax(1, qRound(qMin(rect.width(), rect.height())));
    const QRawFont font = rawFont(pixelSize);
    const char32_t glyph[] = {code};
    const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(glyph, 1));
    if (indexes.size() != 1 || indexes.first() == 0) {
        return;
    }
    // Centred as drawText centres one line: the advance across, the line (ascent and descent)
    // down.
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    const qreal left = rect.left() + (rect.width() - advances.first().x()) / 2;
    const qreal baseline = rect.top() + (rect.height() - (font.ascent() + font.descent())) / 2 + font.ascent();
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions({QPointF(0, 0)});
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(color);
    painter->drawGlyphRun(QPointF(left, baseline), run);
    painter->restore();
}

char32_t MaterialIcons::codepoint(const QString& name)
{
    const auto& table = iconFont().codepoints;
    const QByteArray key = name.toLatin1();
    const auto found = std::lower_bound(table.begin(), table.end(), QByteArrayView(key),
                                        [](const auto& entry, QByteArrayView wanted) { return entry.first < wanted; });
    return found != table.end() && found->first == QByteArrayView(key) ? found->second : 0;
}

bool MaterialIcons::available()
{
    const IconFont& f = iconFont();
    return !f.data.isEmpty() && !f.codepoints.empty();
}
