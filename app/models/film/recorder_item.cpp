/*
 * Lays a tape's sections out as one flat recording list and gives each item its texts.
 * recorderItems copies the section, its place and the cut into every item, so fileKey,
 * sectionLabelText and recorderItemName later work without the tape. The colour functions stand
 * apart and share no state with the items.
 */
#include <app/models/film/recorder_item.h>

#include <app/models/film/tape_sections.h>

using namespace Qt::StringLiterals;

QString RecorderItem::fileKey() const
{
    return cut ? cut->id : u"intro_"_s + section.id;
}

QString RecorderItem::sectionLabelText() const
{
    return sectionLabel(sectionIndex, sectionCount, section.title);
}

QList<RecorderItem> recorderItems(const FilmTape& tape, const QHash<QString, FilmCut>& cuts,
                                  const std::optional<QString>& introSectionId)
{
    QList<RecorderItem> items;
    const qsizetype count = tape.sections.size();
    for (qsizetype i = 0; i < count; ++i) {
        const TapeSection& section = tape.sections.at(i);
        // The intro does not depend on the plays: a section with no loaded cut still gets one.
        if (introSectionId && *introSectionId == section.id) {
            items.append(RecorderItem{section, i, count, std::nullopt});
        }
        for (const QString& playId : section.playIds) {
            const auto cut = cuts.constFind(playId);
            if (cut != cuts.cend()) {
                items.append(RecorderItem{section, i, count, *cut});
            }
        }
    }
    return items;
}

QString recorderItemName(const RecorderItem& item, qsizetype index)
{
    if (!item.cut) {
        const QString title = item.section.displayTitle();
        return title.isEmpty() ? u"Section intro"_s : title + u" · intro"_s;
    }
    // Counts unloaded plays too: with a, b, c listed and b not loaded, c is still play 3.
    const qsizetype place = item.section.playIds.indexOf(item.cut->id);
    return item.cut->displayName(static_cast<int>(place >= 0 ? place + 1 : index + 1));
}

QStringList recorderDrawingColors()
{
    return {u"#FFEB3B"_s, u"#F44336"_s, u"#2196F3"_s, u"#FFFFFF"_s};
}

QRgb recorderDotColor(const QString& color)
{
    constexpr QRgb kFallback = 0xFFFFEB3B;
    QString digits = color;
    digits.remove(u'#');
    // Six digits carry no alpha, which would read as zero: "#F44336" becomes "FFF44336", fully
    // opaque.
    if (digits.size() == 6) {
        digits.prepend(u"FF"_s);
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || value > 0xFFFFFFFFULL) {
        return kFallback;
    }
    return static_cast<QRgb>(value);
}
