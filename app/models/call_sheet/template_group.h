#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

// One group of a template column: its label and its default number of slots (1..100).
struct TemplateGroup {
    QString label;
    int slotCount = 1;

    // {"label", "slotCount"}.
    QVariantMap toMap() const;
    // "label" absent: empty text. "slotCount" absent or not finite: 1; else clamped as
    // readSlotCount does. A value of another kind fails the read.
    static DocumentReadResult<TemplateGroup> fromMap(const QVariantMap& map);

    friend bool operator==(const TemplateGroup&, const TemplateGroup&) = default;
};
