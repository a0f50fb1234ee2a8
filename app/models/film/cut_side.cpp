/*
 * Passes a stored side through only on an exact, case-sensitive match, so "o" or "O " gives
 * nothing.
 */
#include "cut_side.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

std::optional<QString> cutSideOf(const QVariant& stored)
{
    if (!DocumentReader::isText(stored)) {
        return std::nullopt;
    }
    const QString side = stored.toString();
    if (side == "O"_L1 || side == "D"_L1 || side == "ST"_L1) {
        return side;
    }
    return std::nullopt;
}
