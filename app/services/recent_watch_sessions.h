#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The last successful session write of each watch target, shared by the watch recorders of one
// application (the root view owns it and hands it to every player's recorder), so that closing and
// reopening a player, or going back to a cut, within a few minutes continues the same session
// document. Lives as long as its owner; never persisted; an entry is replaced on every successful
// write and never removed.
class RecentWatchSessions {
public:
    struct Record {
        // Wall-clock milliseconds of the write.
        qint64 lastMs = 0;
        // The seconds that write recorded.
        double seconds = 0.0;
        QString sessionId;
    };

    std::optional<Record> find(const QString& targetKey) const;
    void remember(const QString& targetKey, Record record);

private:
    QHash<QString, Record> m_records;
};
