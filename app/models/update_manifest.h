#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The manifest of the newest desktop build, as the update host publishes it: a JSON object with
// "build" (a number; a real number is truncated toward zero), "url" (non-empty text), and the
// optional texts "version", "notes", "sha256" and "minOs" (each text, null or absent; the last two
// are only type-checked). A member of another type makes the whole manifest invalid, and so does
// a build that is not a finite number from 0 to 2147483647 once truncated.
struct UpdateManifest {
    QString version; // empty when the manifest has none
    int build = 0;
    QString url;     // never empty
    QString notes;   // empty when the manifest has none

    // Nothing when the text is not a valid manifest.
    static std::optional<UpdateManifest> parse(QByteArrayView json);

    bool operator==(const UpdateManifest&) const = default;
};
