#pragma once

#include <QString>
#include <QStringList>

namespace server {

// Earlier servers kept their video (uploads being received, packaged assets) in
// "<dataFolder>/video"; it belongs in "<mediaFolder>/video", which every instance shares and a
// backup copies along with the database. moveInto() brings an old folder over before the video
// service opens:
// - nothing to do when there is no old folder, or when both names are the same folder;
// - the whole folder is renamed when the media folder has no video yet (one step on one volume);
// - otherwise each entry is moved on its own (renamed, or copied under a temporary name, renamed
//   into place, and only then removed from the old place), folder by folder, so that a move cut
//   off half-way is taken up again at the next start and nothing is ever in neither place;
// - an entry whose name the media folder already holds is never overwritten: it stays in the old
//   folder and is named in `keptBack`, for the operator.
// The old folder is removed once it is empty.
class LegacyVideoFolder {
public:
    struct Outcome {
        bool ok = true;
        QString error; // what could not be moved and why, when !ok
        int moved = 0; // entries moved (the whole folder counts as one)
        QStringList keptBack;
    };

    static Outcome moveInto(const QString& dataFolder, const QString& mediaFolder);
};

} // namespace server
