#pragma once

#include <app/models/film/document_read_result.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The video service's answer to a recovery check or run (the reconcile function): how many of the
// team's assets it holds and scanned, how many already have a video record, which it would bring
// back (or brought back) and how many it skipped. Numbers are shown as the answer gives them.
struct RecoveryReport {
    struct Entry {
        QString assetId;
        QString type;
        double durationSeconds = 0.0;
        QString status;
        // Asked for by id.
        bool forced = false;
    };

    double teamAssets = 0.0;
    double scanned = 0.0;
    double ok = 0.0;
    QList<Entry> recreate;
    qsizetype skipped = 0;
    // Only in the answer of a run.
    double applied = 0.0;

    // Fails, naming the key, when "teamAssets", "scanned" or "ok" is not a number, or "recreate"
    // and "skipped" (absent: empty) are not lists, or an entry of "recreate" is not a map with
    // the texts "assetId", "type" and "status" (its "durationSeconds" a number, absent 0, and
    // "forced" a boolean, absent false).
    static DocumentReadResult<RecoveryReport> fromAnswer(const QVariantMap& answer);

    // The second dialog's lines, in order: the count line, "Nothing to recover." or what would
    // come back with the minutes added, one line per entry, and the skipped line when any.
    QStringList dialogLines() const;
    // Which of dialogLines() are the small lines of single assets (their indexes).
    QList<int> entryLineIndexes() const;
    // "Recover n"; empty when nothing would come back.
    QString applyText() const;
    // The message after a run.
    QString appliedMessage() const;
};

// The ids typed into the recovery's first dialog: the text split at every run of white space or
// commas, empty pieces dropped, typed order and duplicates kept.
QStringList recoveryAssetIds(const QString& typed);
