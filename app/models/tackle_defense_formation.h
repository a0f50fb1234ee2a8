#pragma once

#include <app/models/player.h>

#include <platform/uuid_source.h>

#include <QList>

// The built-in tackle 4-3 defense of eleven players that new tackle defenses start from; its
// players count as defenders (`isDefender`). Every call answers new players with fresh identifiers.
QList<Player> build43Defense(platform::UuidSource& uuids = platform::UuidSource::system());
