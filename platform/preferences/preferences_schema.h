#pragma once

#include <QString>

namespace platform {

class SqliteDatabase;

// The layout of the preferences file, and how a file of an earlier layout is brought to it.
//
// The values live in an ordinary table, `preferences` (`key`, `kind`, `value`), whose keys are
// found through a unique index of their own: finding a key, present or absent, reads keys and at
// most that key's own row, never another key's value. The first layout (format 1) kept the rows in
// a WITHOUT ROWID table, where a search that passed a large value (a playbook) read the whole of it
// with its overflow pages, so every small setting cost a pass over the book. Every statement of the
// store means the same on both layouts (the same table and columns, `key` unique), so a file that
// could not be moved on still answers in full, only more slowly.
//
// Beside it, `preference_elements` (`key`, `position`, `value`) holds the JSON lists kept element
// by element: one row per element, found by key and position through an index of their own (see
// PreferenceElements). It was added to format 2 without changing the format: a format 2 file made
// before gets it when opened, and a file that cannot get it keeps every list whole.
class PreferencesSchema {
public:
    static constexpr int kVersion = 2;

    enum class Outcome {
        // The file has the current layout (made now, moved now or before).
        current,
        // The file keeps format 1: it could not be moved on now (it is read-only, or another
        // writer held it), and is exactly as it was. The store works on it as it is.
        earlier,
        // The file cannot be used: it is not a database, is newer than this build, or a new file
        // could not be laid out.
        unusable,
    };

    struct Result {
        Outcome outcome = Outcome::current;
        // Why the file is not current; empty when it is.
        QString error;
        // Whether the file has the table of list elements (see above), and why not when it is
        // current without it.
        bool hasListElements = false;
        QString listElementsError;
    };

    // Brings the database at `path`, open on `db`, to the current layout. A new file is laid out
    // and a format 1 file is moved over in one transaction, with every key, kind and stored value
    // (and its storage class) kept exactly: any failure rolls back and leaves the file as it was.
    // A current file without the table of list elements gets it, in a transaction of its own.
    static Result bringUpToDate(SqliteDatabase& db, const QString& path);
};

} // namespace platform
