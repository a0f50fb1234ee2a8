#include "app_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kFamily = u"Roboto"_s;

struct FontState {
    bool attempted = false;
    QString family;
};

FontState& state()
{
    static FontState s;
    return s;
}

} // namespace

void AppFonts::ensureLoaded()
{
    FontState& s = state();
    if (s.attempted || qGuiApp == nullptr) {
        return;
    }
    s.attempted = true;
    const QString folders[] = {
        u"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/"_s,
        u"/usr/share/fonts/truetype/roboto/unhinted/"_s,
        u"/usr/share/fonts/truetype/roboto/hinted/"_s,
    };
    const QString faces[] = {u"Roboto-Regular.ttf"_s, u"Roboto-Medium.ttf"_s, u"Roboto-Bold.ttf"_s,
                             u"Roboto-Italic.ttf"_s,  u"Roboto-Light.ttf"_s,  u"Roboto-BoldItalic.ttf"_s};
    // Where the system's fonts hold Roboto from the preferred files alone (the unhinted package,
    // not the hinted one beside it), adding the same files again would only cost time: each
    // addition makes Qt read every added file once more (some 20 ms for the six faces at
    // start-up).
    const bool onlyPreferredInstalled =
        QFile::exists(folders[0] + faces[0]) && !QFile::exists(folders[2] + faces[0]);
    if (onlyPreferredInstalled && QFontDatabase::families().contains(kFamily)) {
        s.family = kFamily;
        return;
    }
    for (const QString& folder : folders) {
        if (!QFile::exists(folder + faces[0])) {
            continue;
        }
        for (const QString& face : faces) {
            const int id = QFontDatabase::addApplicationFont(folder + face);
            if (id >= 0 && s.family.isEmpty()) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) {
                    s.family = families.first();
                }
            }
        }
        break;
    }
    if (s.family.isEmpty()) {
        std::fprintf(stderr, "[fonts] Roboto not found; using the default sans-serif face\n");
    }
}

QString AppFonts::family()
{
    ensureLoaded();
    const FontState& s = state();
    return s.family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : s.family;
}

bool AppFonts::robotoLoaded()
{
    ensureLoaded();
    return !state().family.isEmpty();
}
