#include "pdf_fonts.h"

#include <app/render/app_fonts.h>

#include <QFile>
#include <QFontDatabase>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct StandardSans {
    QString family;
    QString regularFile;
    QString boldFile;
};

// Registers Nimbus Sans Regular and Bold with the font database on the first call; answers their
// family and files, or an empty family when the files are missing.
StandardSans standardSans()
{
    // The font database is the process's: the files are registered once, whoever asks.
    static const StandardSans sans = [] {
        const QString folder = u"/usr/share/fonts/opentype/urw-base35/"_s;
        StandardSans found{QString(), folder + u"NimbusSans-Regular.otf"_s, folder + u"NimbusSans-Bold.otf"_s};
        if (QFile::exists(found.regularFile) && QFile::exists(found.boldFile)) {
            const int regularId = QFontDatabase::addApplicationFont(found.regularFile);
            const int boldId = QFontDatabase::addApplicationFont(found.boldFile);
            if (regularId >= 0 && boldId >= 0) {
                found.family = QFontDatabase::applicationFontFamilies(regularId).value(0);
            }
        }
        if (found.family.isEmpty()) {
            std::fprintf(stderr, "[fonts] Nimbus Sans not found; the PDF standard faces use %s\n", qPrintable(AppFonts::family()));
        }
        return found;
    }();
    return sans;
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
    const StandardSans nimbus = standardSans();
    if (nimbus.family.isEmpty()) {
        m_helvetica = PdfFont(face(roboto, QFont::Normal, false));
        m_helveticaBold = PdfFont(face(roboto, QFont::Bold, false));
    } else {
        m_helvetica = PdfFont(face(nimbus.family, QFont::Normal, false), nimbus.regularFile);
        m_helveticaBold = PdfFont(face(nimbus.family, QFont::Bold, false), nimbus.boldFile);
    }
}
