#include "material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QRegularExpression>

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

// The table lists one icon a line as `"name": hex,`.
QHash<QString, char32_t> readCodepoints(const QString& path)
{
    QHash<QString, char32_t> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return table;
    }
    static const QRegularExpression entry(u"^\\s*\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]+)\\s*,?\\s*$"_s);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        bool ok = false;
        const uint value = match.captured(2).toUInt(&ok, 16);
        if (ok && value > 0) {
            table.insert(match.captured(1), static_cast<char32_t>(value));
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
