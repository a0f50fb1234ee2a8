#pragma once

#include <QSet>
#include <QString>

#include <optional>

// How the tag condition of a plays filter combines several tags.
enum class TagMatch { all, any };

// The plays browser's filter. An empty set imposes nothing.
struct PlaysFilter {
    QSet<QString> tags;
    TagMatch tagMatch = TagMatch::any;
    // Side codes "O", "D", "ST".
    QSet<QString> sides;
    // 1..4.
    QSet<int> downs;
    std::optional<QString> gameId;

    // The fields copyWith replaces; those not given stay.
    struct Changes {
        std::optional<QSet<QString>> tags;
        std::optional<TagMatch> tagMatch;
        std::optional<QSet<QString>> sides;
        std::optional<QSet<int>> downs;
        std::optional<QString> gameId;
        // Drops the game, whatever gameId says.
        bool clearGame = false;
    };

    // No tags, sides, downs or game (the match is not looked at).
    bool isEmpty() const;
    // The chosen conditions in words, joined by " · ": "2 tags (any) · D/O · 1st down/3rd down";
    // "" for the empty filter. The game is not described.
    QString describe() const;
    PlaysFilter copyWith(const Changes& changes) const;

    friend bool operator==(const PlaysFilter&, const PlaysFilter&) = default;
};
