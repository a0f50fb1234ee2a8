#pragma once

#include <app/models/player.h>

#include <platform/uuid_source.h>

#include <QList>

// The built-in flag line-ups that new flag plays and defenses start from. Every call answers new
// players with fresh identifiers.

// Five offensive players: C, QB and three unlabelled receivers.
QList<Player> buildFlagPlayFormation(platform::UuidSource& uuids = platform::UuidSource::system());

// Five defenders: FS, SS, MLB and two CBs (not marked as stamped defenders).
QList<Player> buildFlagDefenders(platform::UuidSource& uuids = platform::UuidSource::system());
