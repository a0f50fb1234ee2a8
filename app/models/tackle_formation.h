#pragma once

#include <app/models/player.h>

#include <platform/uuid_source.h>

#include <QList>

// The built-in tackle shotgun offense of eleven players that new tackle formations (and new tackle
// plays without a default formation) start from. Every call answers new players with fresh
// identifiers.
QList<Player> buildTackleShotgunFormation(platform::UuidSource& uuids = platform::UuidSource::system());
