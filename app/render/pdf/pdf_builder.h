#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/render/pdf/pdf_font.h>

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class PdfCanvas;
class PdfFonts;

// The printed playbook could not be made; the reason is fit to show after "Error generating PDF: ".
class PdfBuildError : public std::runtime_error {
public:
    explicit PdfBuildError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The printed playbook: US Letter portrait pages (612 x 792 points, origin at the bottom left, y up)
// of a cover, contents pages when there is more than one play (as many as its entries need, every
// play listed; the play pages are numbered after them), and one page per play with its diagram, a
// rail of its coaching notes, its assignments per offensive position and a box of its general
// notes. Set in Roboto Regular, Bold and Italic; the logo is stored once however many pages show it.
class PdfBuilder {
public:
    // The three faces of the book; a face that is missing fails the build.
    struct Faces {
        std::optional<PdfFont> regular;
        std::optional<PdfFont> bold;
        std::optional<PdfFont> italic;

        // Roboto from the system's fonts, or no faces when Roboto is not installed.
        static Faces fromSystem(const PdfFonts& fonts);
    };

    struct Book {
        // The mode's folders, in their order.
        QList<PlayGroup> folders;
        bool isTackle = false;
        QString name;
        // The mode's plays of type play, in store order.
        QList<Play> plays;
        QStringList selectedFolderIds;
    };

    struct Options {
        // The date whose month and year the cover shows.
        QDate generatedOn;
        // Printed at the left of every footer; empty prints nothing there.
        QString footerSiteAddress;
        // Receives the build's debug lines.
        std::function<void(const QString&)> log;
        // Pages drawn at most this long (in milliseconds) before the event loop gets a turn.
        int sliceMs = 20;
    };

    // The book of the plays in the selected folders (each once, in play-list order). Fails with a
    // PdfBuildError when a face is missing or the PDF writer fails.
    static QCoro::Task<QByteArray> build(Faces faces, Book book, Options options);

    // The text itself when its width at `size` is at most `maxWidth`; else the longest prefix, cut
    // one character at a time from the end, that fits with "…" appended; an empty text when none
    // fits.
    static QString _truncate(QStringView text, const PdfFont& font, double size, double maxWidth);
    // The position keys of the play's assignments table (see the source for the order).
    static QStringList _orderedPositions(const Play& play, bool isTackle);
    // The general notes as the lines of the notes box: each line break ends a line; words (split at
    // single spaces) fill a line while it is at most kNotesWidth wide at size 10; a word wider than
    // that stands alone, uncut.
    static QStringList _noteLines(const QString& notes, const PdfFont& regular);
    // The header and light colours of a play's page: from its first tag, else greys.
    struct PageColors {
        QColor header;
        QColor light;
    };
    static PageColors _tagColors(const Play& play);
    // Each of red, green and blue moved 70 % of the way to white.
    static QColor _lighten(const QColor& color);
    // "March 2025".
    static QString _monthYear(const QDate& date);

    // One line of the contents: a folder's heading (repeated, marked continued, at the top of a
    // page its entries run on to) or a play's entry.
    struct ContentsLine {
        enum class Kind { folder, play };
        Kind kind = Kind::play;
        // The folder the line belongs to (its index in the folder list).
        qsizetype folder = -1;
        // The entry's play (its index among the included plays); -1 for a heading.
        qsizetype play = -1;
        bool continued = false;
        // A heading's cursor (its text 15.5 below, its rule 20.5 below); an entry's baseline.
        double y = 0.0;
    };
    // The contents laid out on as many pages as they need, from kContentsTop down to no baseline
    // below kContentsBottom, so that no entry comes near the footer. Every included play has one
    // entry: under the folder its groupId names (selected or not), else under the first selected
    // folder that lists it; a folder's entries keep the included order, folders the folder list's.
    // `folderById` holds each folder's (first) index by id, `firstSelectedFolderOf` the index of the
    // first selected folder listing each play, by play id.
    static QList<QList<ContentsLine>> _contentsPages(const QList<PlayGroup>& folders,
                                                     const QHash<QString, qsizetype>& folderById,
                                                     const QHash<QString, qsizetype>& firstSelectedFolderOf,
                                                     const QList<const Play*>& included);

    static constexpr double kNotesWidth = 102.4;
    static constexpr double kContentsTop = 688.0;
    // The lowest baseline of a contents entry: 20 points (one entry) above the footer's line.
    static constexpr double kContentsBottom = 42.0;
    static constexpr char kLogoAsset[] = ":/assets/images/GridwrightIcon.svg";
    static constexpr int kLogoPixels = 256;
    static constexpr char kLogoFailedLine[] = "[PdfBuilder] Logo load failed \u2014 no logo in header";

    // The logo rendered once at 256 x 256, or a null image (with the log line) when it cannot be.
    static QImage _loadLogo(const std::function<void(const QString&)>& log);
};
