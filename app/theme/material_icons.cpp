#include "material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include <cctype>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kFontPath = u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s;
const QString kCodepointsPath = u"/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"_s;

struct IconFont {
    bool attempted = false;
    QString family;
    QHash<QString, char32_t> codepoints;
};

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

// The table lists one icon a line as `"name": hex,`.
QHash<QString, char32_t> readCodepoints(const QString& path)
{
    QHash<QString, char32_t> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return table;
    }
    const QByteArray text = file.readAll();
    QByteArrayView rest(text);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        QByteArrayView name;
        uint value = 0;
        if (readCodepointLine(line, &name, &value) && value > 0) {
            table.insert(QString::fromLatin1(name), static_cast<char32_t>(value));
        }
    }
    return table;
}

IconFont& iconFont()
{
    static IconFont font;
    if (!font.attempted && qGuiApp != nullptr) {
        font.attempted = true;
        const int id = QFontDatabase::addApplicationFont(kFontPath);
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            font.family = families.isEmpty() ? QString() : families.first();
        }
        font.codepoints = readCodepoints(kCodepointsPath);
        if (font.family.isEmpty() || font.codepoints.isEmpty()) {
            std::fprintf(stderr, "[icons] Material Icons font or its codepoint table is missing\n");
        }
    }
    return font;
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
    if (code == 0 || !available()) {
        return;
    }
    const int pixelSize = qMax(1, qRound(qMin(rect.width(), rect.height())));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font(pixelSize));
    painter->setPen(color);
    const char32_t glyph[] = {code};
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(glyph, 1));
    painter->restore();
}

char32_t MaterialIcons::codepoint(const QString& name)
{
    return iconFont().codepoints.value(name, 0);
}

QFont MaterialIcons::font(int pixelSize)
{
    QFont font(iconFont().family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool MaterialIcons::available()
{
    const IconFont& f = iconFont();
    return !f.family.isEmpty() && !f.codepoints.isEmpty();
}
