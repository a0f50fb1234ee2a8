/*
 * Builds the file name offered for an exported film frame in one pass over the title, then adds
 * the time and the extension.
 */
#include "annotated_frame.h"

#include <app/models/film/film_cut.h>

using namespace Qt::StringLiterals;

namespace {

bool isFileNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

} // namespace

QString annotatedFrameFileName(const QString& gameTitle, double timeSec)
{
    QString name;
    name.reserve(gameTitle.size() + 16);
    // True while inside a run already replaced. An underscore from the title is copied and ends
    // the run, so "a _b" becomes "a__b".
    bool inRun = false;
    for (const QChar c : gameTitle) {
        if (isFileNameCharacter(c)) {
            name.append(c);
            inRun = false;
        } else if (!inRun) {
            name.append(u'_');
            inRun = true;
        }
    }
    return name + u'_' + formatCutTime(timeSec).replace(u':', u'-') + u".png"_s;
}
