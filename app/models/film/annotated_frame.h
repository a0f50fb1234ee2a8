#pragma once

#include <QByteArray>
#include <QString>

// The PNG of a film frame with a drawing painted over it, or why it could not be made (the
// decoder's own words, or "PNG encode failed").
struct AnnotatedFramePng {
    QByteArray bytes;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The name an exported frame is offered under: the game's title with every run of characters
// other than the ASCII letters, digits and "_" replaced by one "_", then "_", then formatCutTime of
// the time with each ":" as "-", then ".png". "vs Eagles" at 83.4 s gives "vs_Eagles_1-23.png".
// Letters of other alphabets, accented letters and other digits count as characters to replace.
QString annotatedFrameFileName(const QString& gameTitle, double timeSec);
