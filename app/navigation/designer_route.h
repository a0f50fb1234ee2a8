#pragma once

#include <app/models/app_mode.h>

#include <QString>
#include <QVariant>

#include <optional>

// The arguments of the named route "/designer", in the order the designer takes them: the
// first-run tutorial, the read-only game presentation, the folder a new play is saved into (none
// for All Plays) and the playbook (the key "isTackle" is true for the tackle one). They travel as a
// map with these keys, so that whoever opens the designer needs nothing of it but the route's name.
struct DesignerRouteArguments {
    static constexpr const char* kRouteName = "/designer";

    bool startTutorial = false;
    bool gameMode = false;
    std::optional<QString> groupId;
    AppMode mode = AppMode::flag;

    QVariant toVariant() const;
    // Missing or mistyped keys read as their defaults (off, no folder).
    static DesignerRouteArguments fromVariant(const QVariant& arguments);

    friend bool operator==(const DesignerRouteArguments&, const DesignerRouteArguments&) = default;
};
