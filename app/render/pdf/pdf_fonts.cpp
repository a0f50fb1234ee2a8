#include "pdf_fonts.h"

#include <app/render/app_fonts.h>

#include <QFile>
#include <QFontDatabase>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Registers Nimbus Sans Regular and Bold with the font database on the first call; answers their
// family, or an empty text when the files are missing.
QString standardSansFamily()
{
    // The font database is the process's: the files are registered once, whoever asks.
    static const QString family = [] {
        const QString folders[] = {u"/usr/share/fonts/opentype/urw-base35/"_s, u"/usr/share/fonts/truetype/urw-base35/"_s};
        for (const QString& folder : folders) {
            const QString regular = folder + u"NimbusSans-Regular.otf"_s;
            const QString bold = folder + u"NimbusSans-Bold.otf"_s;
            if (!QFile::exists(regular) || !QFile::exists(bold)) {
                continue;
            }
            const int regularId = QFontDatabase::addApplicationFont(regular);
            const int boldId = QFontDatabase::addApplicationFont(bold);
            if (regularId >= 0 && boldId >= 0) {
                return QFontDatabase::applicationFontFamilies(regularId).value(0);
            }
        }
        std::fprintf(stderr, "[fonts] Nimbus Sans not found; the PDF standard faces use %s\n", qPrintable(AppFonts::family()));
        return QString();
    }();
    return family;
}

QFont face(const QString& family, QFont::Weight weight, bool italic)
{
    QFont font(family);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

} // namespace

PdfFonts::PdfFonts()
{
    AppFonts::ensureLoaded();
    const QString roboto = AppFonts::family();
    m_robotoRegular = PdfFont(face(roboto, QFont::Normal, false));
    m_robotoBold = PdfFont(face(roboto, QFont::Bold, false));
    m_robotoItalic = PdfFont(face(roboto, QFont::Normal, true));
    const QString nimbus = standardSansFamily();
    const QString standard = nimbus.isEmpty() ? roboto : nimbus;
    m_helvetica = PdfFont(face(standard, QFont::Normal, false));
    m_helveticaBold = PdfFont(face(standard, QFont::Bold, false));
}
