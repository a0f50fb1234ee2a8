/*
 * Checks the Play model as a whole: decoding from JSON, writing back, sharing of repeated values
 * and copying with changes. Most tests start from fullPlayJson, alter a copy of it and decode that
 * with Play::fromJson, whose result is either a play or an error text. The clock passed in
 * supplies the update time where none is given, so a FakeClock fixed at kNow makes those times
 * predictable. Copies are then edited to show that the play they came from stays as it was.
 */
#include <app/models/play.h>

#include <tests/support/doubles/fake_clock.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Clocks start from this fixed moment, so a time taken from the clock can be told from the times
// stored in the fixture, which lie in 2025.
const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0));

// Text that does not parse, or is not an object, gives an empty object and no failure here, so a
// typing mistake in a literal shows up only as missing fields.
QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A stored play with one element of every kind; every reader case below starts from it.
QJsonObject fullPlayJson()
{
    // The route has three points and so two entries in each per-segment list. Colours are ARGB
    // values in decimal: 4294901760 is 0xFFFF0000, opaque red. Many values differ from the
    // reader's defaults, such as fontSize 20 against 16 and size 40 against 36, so that a default
    // used by mistake is noticed. Later tests rely on these values and on each element list having
    // a first entry.
    return parseObject(R"({
      "id": "p1", "name": "Blast", "groupId": "g1",
      "players": [{"id": "pl1", "positionX": 0.25, "positionY": 0.5, "color": 4279793874, "label": "QB",
                   "playerPosition": 0, "isOffense": true, "isDefender": false, "shape": "square", "shade": "left"}],
      "routes": [{"id": "r1", "playerId": "pl1", "points": [{"x": 0.25, "y": 0.5}, {"x": 0.3, "y": 0.2}, {"x": 0.5, "y": 0.2}],
                  "color": 4278190080, "lineStyle": 2, "lineTip": 2, "strokeWidth": 4.5,
                  "segmentStyles": [0, 1], "segmentTips": [null, 2], "segmentColors": [null, 4294901760]}],
      "textLabels": [{"id": "t1", "text": "Hot", "positionX": 0.1, "positionY": 0.9, "color": 4294967295,
                      "fontSize": 20.0, "isDefender": true}],
      "defenseShapes": [{"id": "d1", "positionX": 0.6, "positionY": 0.3, "shapeType": 4, "color": 4293467445,
                         "size": 40.0, "label": "Z", "zoneWidth": 120.0, "zoneHeight": null, "isDefender": true}],
      "tags": [{"name": "Red zone", "color": "red"}],
      "showNameOnPlay": true, "fieldMode": "chalkboard", "fieldLevel": "nfl", "endZoneEnabled": true,
      "isTackle": true, "type": "formation", "formationId": "f1", "stampedDefenseId": null,
      "createdAt": "2025-09-01T10:00:00.000", "updatedAt": "2025-09-02T11:30:00.123456",
      "notes": {"conceptFamily": "Flood", "formation": "Trips", "shiftMotion": "", "runSchemeProtection": "",
                "progression": "1-2-3", "generalNotes": "Go", "positionNotes": {"QB": "Read the safety"}}
    })");
}

// Changes the first element of the list `key` of a play map.
void editFirst(QJsonObject& play, const QString& key, const std::function<void(QJsonObject&)>& edit)
{
    // toArray and toObject return copies, so the edited element has to be put back into the list
    // and the list back into the play; without both steps the edit would be lost. The list must
    // already hold an element.
    QJsonArray list = play.value(key).toArray();
    QJsonObject first = list.at(0).toObject();
    edit(first);
    list[0] = first;
    play.insert(key, list);
}

// Only the identifier is required. The two times differ in their fallback: createdAt takes a fixed
// date, so an old play does not look newly made, while updatedAt takes the clock's time.
TEST(Play, AMapWithOnlyAnIdentifierTakesEveryDefault)
{
    platform::FakeClock clock(kNow);
    const JsonReadResult<Play> read = Play::fromJson(parseObject(R"({"id":"p1"})"), clock);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    const Play& play = read.value();
    EXPECT_EQ(play.id, u"p1"_s);
    EXPECT_EQ(play.name, u"Untitled Play"_s);
    EXPECT_EQ(play.type, PlayType::play);
    EXPECT_FALSE(play.isTackle);
    EXPECT_EQ(play.fieldMode, FieldMode::defaultMode);
    EXPECT_EQ(play.fieldLevel, FieldLevel::highSchool);
    EXPECT_FALSE(play.endZoneEnabled);
    EXPECT_FALSE(play.showNameOnPlay);
    EXPECT_FALSE(play.groupId.has_value());
    EXPECT_FALSE(play.formationId.has_value());
    EXPECT_FALSE(play.stampedDefenseId.has_value());
    EXPECT_TRUE(play.players.isEmpty() && play.routes.isEmpty() && play.textLabels.isEmpty() &&
                play.defenseShapes.isEmpty() && play.tags.isEmpty());
    EXPECT_TRUE(play.notes.generalNotes.isEmpty() && play.notes.positionNotes.isEmpty());
    EXPECT_EQ(play.createdAt.toIsoText(), u"2020-01-01T00:00:00.000"_s);
    EXPECT_EQ(play.updatedAt, LocalDateTime::now(clock));
}

// The written texts of two passes are compared, not the fixture's own text, whose spacing and
// number spelling differ. A field lost in the first pass would be missing from both texts, which
// is why single values are checked afterwards as well.
TEST(Play, WrittenJsonReadsBackToTheSameText)
{
    const platform::FakeClock clock(kNow);
    const JsonReadResult<Play> first = Play::fromJson(fullPlayJson(), clock);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    const QByteArray written = first.value().toJsonText();
    const JsonReadResult<Play> second = Play::fromJson(QJsonDocument::fromJson(written).object(), clock);
    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    EXPECT_EQ(second.value().toJsonText(), written);

    const Play& play = second.value();
    EXPECT_EQ(play.updatedAt.toIsoText(), u"2025-09-02T11:30:00.123456"_s);
    // The colour does not fit a 32-bit signed int, so reading it through a plain int would fail
    // here.
    EXPECT_EQ(play.players.at(0).color.rgba(), 4279793874u);
    EXPECT_EQ(play.players.at(0).shade, PlayerShade::left);
    EXPECT_EQ(play.routes.at(0).segmentColors->at(1)->rgba(), 4294901760u);
    // The gap before the block tip must come back as an empty entry, not as a tip of none.
    EXPECT_FALSE(play.routes.at(0).segmentTips->at(0).has_value());
    EXPECT_EQ(play.defenseShapes.at(0).zoneWidth, std::optional<double>(120.0));
    EXPECT_FALSE(play.defenseShapes.at(0).zoneHeight.has_value());
    EXPECT_EQ(play.notes.positionNotes.value(u"QB"_s), u"Read the safety"_s);
    EXPECT_EQ(play.tags.at(0).color, TagColor::red);
}

// The bytes are compared because a parsed QJsonObject sorts its keys and would hide their order.
// Empty optionals are written as null and empty lists as [], so no key is left out. The one time
// given to the constructor fills both createdAt and updatedAt.
TEST(Play, WritesEveryKeyInItsOrder)
{
    Play play(u"p1"_s, *LocalDateTime::fromIsoText(u"2025-01-02T03:04:05.006"_s));
    EXPECT_EQ(play.toJsonText(),
              QByteArray(R"({"id":"p1","name":"Untitled Play","groupId":null,"players":[],"routes":[],"textLabels":[],)"
                         R"("defenseShapes":[],"tags":[],"showNameOnPlay":false,"fieldMode":"defaultMode",)"
                         R"("fieldLevel":"highSchool","endZoneEnabled":false,"isTackle":false,"type":"play",)"
                         R"("formationId":null,"stampedDefenseId":null,"createdAt":"2025-01-02T03:04:05.006",)"
                         R"("updatedAt":"2025-01-02T03:04:05.006","notes":{"conceptFamily":"","formation":"",)"
                         R"("shiftMotion":"","runSchemeProtection":"","progression":"","generalNotes":"","positionNotes":{}}})"));
}

// One row of the reader table: edit changes a fresh copy of the full play, reads says whether
// decoding must succeed, and check looks at the decoded play.
struct ReaderCase {
    const char* name;
    std::function<void(QJsonObject&)> edit;
    bool reads;
    // The null default gives an empty std::function, so rows that expect a failure can leave it
    // out; the loop tests for it before calling.
    std::function<void(const Play&)> check = nullptr;
};

// Inserts the key or replaces its value in the first element of the named list. Capturing by
// reference is enough because editFirst calls the lambda before it returns.
void setIn(QJsonObject& play, const char* list, const char* key, const QJsonValue& value)
{
    editFirst(play, QString::fromLatin1(list), [&](QJsonObject& item) { item.insert(QString::fromLatin1(key), value); });
}

// Makes the key absent, which the reader may treat differently from a key holding null or a value
// of the wrong type.
void removeIn(QJsonObject& play, const char* list, const char* key)
{
    editFirst(play, QString::fromLatin1(list), [&](QJsonObject& item) { item.remove(QString::fromLatin1(key)); });
}

// Values stored as numbers must be whole and within their enumeration: playerPosition 6 and -1
// both fail. Values stored as names fall back to a default when the name is unknown. A value that
// is not text still fails for shape, shade, fieldLevel and fieldMode, whereas type and a tag's
// colour tolerate it and take their default. Keep these differences when changing the reader,
// since stored plays depend on what it accepts.
TEST(Play, ReaderCases)
{
    const ReaderCase cases[] = {
        // Required fields that fail the read.
        {"id missing", [](QJsonObject& p) { p.remove(u"id"_s); }, false},
        {"id not text", [](QJsonObject& p) { p.insert(u"id"_s, 7); }, false},
        {"id null", [](QJsonObject& p) { p.insert(u"id"_s, QJsonValue::Null); }, false},
        {"player position missing", [](QJsonObject& p) { removeIn(p, "players", "positionX"); }, false},
        {"player position text", [](QJsonObject& p) { setIn(p, "players", "positionY", u"0.5"_s); }, false},
        {"player colour missing", [](QJsonObject& p) { removeIn(p, "players", "color"); }, false},
        {"player colour not whole", [](QJsonObject& p) { setIn(p, "players", "color", 1.5); }, false},
        {"player id missing", [](QJsonObject& p) { removeIn(p, "players", "id"); }, false},
        {"playerPosition 6", [](QJsonObject& p) { setIn(p, "players", "playerPosition", 6); }, false},
        {"playerPosition -1", [](QJsonObject& p) { setIn(p, "players", "playerPosition", -1); }, false},
        {"playerPosition text", [](QJsonObject& p) { setIn(p, "players", "playerPosition", u"receiver"_s); }, false},
        {"player shape not text", [](QJsonObject& p) { setIn(p, "players", "shape", 1); }, false},
        {"player shade not text", [](QJsonObject& p) { setIn(p, "players", "shade", true); }, false},
        {"route points missing", [](QJsonObject& p) { removeIn(p, "routes", "points"); }, false},
        {"route point without y", [](QJsonObject& p) { setIn(p, "routes", "points", parseObject(R"({"a":[{"x":1}]})").value(u"a"_s)); }, false},
        {"route playerId missing", [](QJsonObject& p) { removeIn(p, "routes", "playerId"); }, false},
        {"route lineStyle 3", [](QJsonObject& p) { setIn(p, "routes", "lineStyle", 3); }, false},
        {"route lineTip 3", [](QJsonObject& p) { setIn(p, "routes", "lineTip", 3); }, false},
        {"route segment style null", [](QJsonObject& p) { setIn(p, "routes", "segmentStyles", QJsonArray{0, QJsonValue::Null}); }, false},
        {"route segment tip 5", [](QJsonObject& p) { setIn(p, "routes", "segmentTips", QJsonArray{5, 1}); }, false},
        {"route segment colour text", [](QJsonObject& p) { setIn(p, "routes", "segmentColors", QJsonArray{u"red"_s}); }, false},
        {"label text missing", [](QJsonObject& p) { removeIn(p, "textLabels", "text"); }, false},
        {"shape shapeType 5", [](QJsonObject& p) { setIn(p, "defenseShapes", "shapeType", 5); }, false},
        {"shape colour missing", [](QJsonObject& p) { removeIn(p, "defenseShapes", "color"); }, false},
        {"tag name missing", [](QJsonObject& p) { removeIn(p, "tags", "name"); }, false},
        {"players not a list", [](QJsonObject& p) { p.insert(u"players"_s, u"none"_s); }, false},
        {"player not a map", [](QJsonObject& p) { p.insert(u"players"_s, QJsonArray{1}); }, false},
        {"fieldLevel not text", [](QJsonObject& p) { p.insert(u"fieldLevel"_s, 2); }, false},
        {"fieldMode not text", [](QJsonObject& p) { p.insert(u"fieldMode"_s, false); }, false},
        {"createdAt unparsable", [](QJsonObject& p) { p.insert(u"createdAt"_s, u"last week"_s); }, false},
        {"position note not text", [](QJsonObject& p) { p.insert(u"notes"_s, parseObject(R"({"positionNotes":{"QB":1}})")); }, false},
        {"name not text", [](QJsonObject& p) { p.insert(u"name"_s, 3); }, false},
        // Optional and tolerant fields.
        {"unknown fieldLevel", [](QJsonObject& p) { p.insert(u"fieldLevel"_s, u"pro"_s); }, true,
         [](const Play& play) { EXPECT_EQ(play.fieldLevel, FieldLevel::highSchool); }},
        {"unknown fieldMode", [](QJsonObject& p) { p.insert(u"fieldMode"_s, u"snow"_s); }, true,
         [](const Play& play) { EXPECT_EQ(play.fieldMode, FieldMode::defaultMode); }},
        {"unknown type", [](QJsonObject& p) { p.insert(u"type"_s, u"trick"_s); }, true,
         [](const Play& play) { EXPECT_EQ(play.type, PlayType::play); }},
        {"type not text", [](QJsonObject& p) { p.insert(u"type"_s, 2); }, true,
         [](const Play& play) { EXPECT_EQ(play.type, PlayType::play); }},
        {"unknown tag colour", [](QJsonObject& p) { setIn(p, "tags", "color", u"teal"_s); }, true,
         [](const Play& play) { EXPECT_EQ(play.tags.at(0).color, TagColor::blue); }},
        {"tag colour not text", [](QJsonObject& p) { setIn(p, "tags", "color", 3); }, true,
         [](const Play& play) { EXPECT_EQ(play.tags.at(0).color, TagColor::blue); }},
        {"unknown shape and shade", [](QJsonObject& p) { setIn(p, "players", "shape", u"star"_s); setIn(p, "players", "shade", u"up"_s); }, true,
         [](const Play& play) {
             // Unknown names do not fail the play: star becomes a circle and up becomes no shade,
             // each on its own.
             EXPECT_EQ(play.players.at(0).shape, PlayerShape::circle);
             EXPECT_EQ(play.players.at(0).shade, PlayerShade::none);
         }},
        {"integer where a real is expected", [](QJsonObject& p) { setIn(p, "players", "positionX", 1); }, true,
         [](const Play& play) { EXPECT_EQ(play.players.at(0).position.x(), 1.0); }},
        {"colour as a whole real", [](QJsonObject& p) { setIn(p, "players", "color", 4278190080.0); }, true,
         [](const Play& play) { EXPECT_EQ(play.players.at(0).color.rgba(), 0xFF000000u); }},
        {"player optional fields missing", [](QJsonObject& p) {
             // The keys are removed together, so the player must still decode from its identifier,
             // position and colour.
             for (const char* key : {"label", "playerPosition", "isOffense", "isDefender", "shape", "shade"}) removeIn(p, "players", key);
         }, true,
         [](const Play& play) {
             const Player& player = play.players.at(0);
             EXPECT_EQ(player.label, QString());
             EXPECT_EQ(player.playerPosition, PlayerPosition::quarterback);
             EXPECT_TRUE(player.isOffense);
             EXPECT_FALSE(player.isDefender);
         }},
        {"label and shape defaults", [](QJsonObject& p) {
             removeIn(p, "textLabels", "fontSize");
             removeIn(p, "defenseShapes", "size");
             removeIn(p, "defenseShapes", "shapeType");
             removeIn(p, "defenseShapes", "zoneWidth");
         }, true,
         [](const Play& play) {
             // The fixture stores 20.0, 40.0, shape type 4 and a zone width of 120.0, so these
             // results can only come from the fallbacks. The zone width has no default number and
             // stays empty.
             EXPECT_EQ(play.textLabels.at(0).fontSize, 16.0);
             EXPECT_EQ(play.defenseShapes.at(0).size, 36.0);
             EXPECT_EQ(play.defenseShapes.at(0).shapeType, ShapeType::circle);
             EXPECT_FALSE(play.defenseShapes.at(0).zoneWidth.has_value());
         }},
        {"zone time with offset", [](QJsonObject& p) { p.insert(u"updatedAt"_s, u"2025-09-02T11:30:00Z"_s); }, true,
         [](const Play& play) { EXPECT_TRUE(play.updatedAt.isUtc()); }},
    };
    const platform::FakeClock clock(kNow);
    for (const ReaderCase& c : cases) {
        // Each case starts from a new object, so no edit carries over into the next one.
        QJsonObject json = fullPlayJson();
        c.edit(json);
        const JsonReadResult<Play> read = Play::fromJson(json, clock);
        // The streamed text is evaluated only if the expectation fails, and then shows why a play
        // was refused that should have been read.
        EXPECT_EQ(read.ok(), c.reads) << c.name << ": " << read.error().toStdString();
        if (read.ok() && c.check) {
            // The checks run inside lambdas of the table, so the trace adds the name of the case
            // to their failures.
            SCOPED_TRACE(c.name);
            c.check(read.value());
        }
        // A refused play must come with a reason; an empty error text would leave the caller
        // nothing to show.
        if (!read.ok()) {
            EXPECT_FALSE(read.error().isEmpty()) << c.name;
        }
    }
}

// The message gives the path to the value, with list name, index and key, so that one bad element
// can be found in a large play.
TEST(Play, ReadErrorsNameTheField)
{
    QJsonObject json = fullPlayJson();
    removeIn(json, "players", "color");
    EXPECT_EQ(Play::fromJson(json, platform::FakeClock(kNow)).error(), u"players[0].color: missing or not an integer"_s);
}

// A big book repeats labels, tag names and per-segment lists from play to play, and every route
// names a player: decoded plays hold one copy of each such value, not one per use.
TEST(Play, DecodedPlaysShareRepeatedValues)
{
    platform::FakeClock clock(kNow);
    QJsonObject json = fullPlayJson();
    editFirst(json, u"routes"_s,
              [](QJsonObject& route) { route.insert(u"segmentTips"_s, QJsonArray{QJsonValue(), 2}); });
    // A second route that names a player the play does not contain, to show that sharing
    // identifiers does not depend on finding the player.
    QJsonObject orphan = json.value(u"routes"_s).toArray().at(0).toObject();
    orphan.insert(u"id"_s, u"r2"_s);
    orphan.insert(u"playerId"_s, u"gone"_s);
    QJsonArray routes = json.value(u"routes"_s).toArray();
    routes.append(orphan);
    json.insert(u"routes"_s, routes);
    // The two plays are decoded by separate calls and differ only in their identifier, so a buffer
    // they have in common comes from sharing across reads.
    const Play first = Play::fromJson(json, clock).value();
    json.insert(u"id"_s, u"p2"_s);
    Play second = Play::fromJson(json, clock).value();

    const PlayRoute& route = first.routes.at(0);
    // isSharedWith asks whether both strings use the same buffer; equal text in two buffers would
    // not be enough. The route that names no player simply keeps its own text.
    EXPECT_TRUE(route.playerId.isSharedWith(first.players.at(0).id));
    EXPECT_EQ(first.routes.at(1).playerId, u"gone"_s);
    // constData compares addresses, not contents. Reading through at() and constData() matters
    // here, because a non-const operator[] on second would detach its lists and could end the
    // sharing being tested.
    EXPECT_EQ(second.players.at(0).label.constData(), first.players.at(0).label.constData());
    EXPECT_EQ(second.tags.at(0).name.constData(), first.tags.at(0).name.constData());
    EXPECT_EQ(second.routes.at(0).segmentStyles->constData(), route.segmentStyles->constData());
    EXPECT_EQ(second.routes.at(0).segmentTips->constData(), route.segmentTips->constData());

    // Shared values still change one play at a time.
    const Play before = first;
    // Writing through the non-const operator[] makes Qt's implicitly shared types detach, so only
    // second gets a buffer of its own before each change.
    second.players[0].label = u"X"_s;
    (*second.routes[0].segmentStyles)[0] = LineStyle::squiggly;
    second.tags[0].name += u" 2"_s;
    EXPECT_EQ(first, before);
    // Since before is a copy of first and may use the same buffers, a change written into a shared
    // buffer could alter both alike. Comparing with the literal values catches that too.
    EXPECT_EQ(first.players.at(0).label, u"QB"_s);
    EXPECT_EQ(first.routes.at(0).segmentStyles->at(0), LineStyle::solid);
    EXPECT_EQ(first.tags.at(0).name, u"Red zone"_s);
}

TEST(Play, BareCopyKeepsIdentifiersAndIsIndependent)
{
    platform::FakeClock clock(kNow);
    const Play source = Play::fromJson(fullPlayJson(), clock).value();
    // The clock moves on after the read, so the copy's updatedAt has to be the time at which
    // copyWith is called, not the time of decoding.
    clock.advanceMs(5000);
    // With no field given, identifiers and createdAt stay as they are; only updatedAt changes.
    Play copy = source.copyWith({}, clock);
    EXPECT_EQ(copy.id, source.id);
    EXPECT_EQ(copy.players.at(0).id, source.players.at(0).id);
    EXPECT_EQ(copy.routes.at(0).id, source.routes.at(0).id);
    EXPECT_EQ(copy.updatedAt, LocalDateTime::now(clock));
    EXPECT_EQ(copy.createdAt, source.createdAt);

    // The edits reach into nested lists, points and segment tips included, because a copy that
    // shared any of them without detaching would show the change in source.
    copy.players[0].position = QPointF(0.9, 0.9);
    copy.routes[0].points[0] = QPointF(0.0, 0.0);
    (*copy.routes[0].segmentTips)[0] = LineTip::block;
    EXPECT_EQ(source.players.at(0).position, QPointF(0.25, 0.5));
    EXPECT_EQ(source.routes.at(0).points.at(0), QPointF(0.25, 0.5));
    EXPECT_FALSE(source.routes.at(0).segmentTips->at(0).has_value());
}

TEST(Play, CopyWithReplacesOrClearsTheGivenFields)
{
    platform::FakeClock clock(kNow);
    const Play source = Play::fromJson(fullPlayJson(), clock).value();
    const LocalDateTime stamp = *LocalDateTime::fromIsoText(u"2026-02-02T02:02:02.000002"_s);
    clock.advanceMs(60000);

    // Fields left out keep the source's value, formationId among them, except updatedAt, which
    // then takes the clock's time.
    const Play kept = source.copyWith({.name = u"Blast 2"_s}, clock);
    EXPECT_EQ(kept.formationId, source.formationId);
    EXPECT_EQ(kept.name, u"Blast 2"_s);
    EXPECT_EQ(kept.updatedAt, LocalDateTime::now(clock)) << "an updatedAt not given is the clock's time";

    // An optional field needs three outcomes: keep, replace and clear. Leaving formationId out
    // keeps it, as above, while an explicitly given empty std::optional clears it. An updatedAt
    // that is given wins over the clock.
    const Play cleared = source.copyWith({.formationId = std::optional<QString>(), .updatedAt = stamp}, clock);
    EXPECT_FALSE(cleared.formationId.has_value());
    EXPECT_EQ(cleared.updatedAt, stamp);

    // Designated initialisers must follow the order in which the members are declared, so a field
    // added here has to go in its place. Giving endZoneEnabled as false must count as given,
    // because the source has it true.
    const Play retagged = source.copyWith({.id = u"p2"_s, .tags = QList<PlayTag>{{u"Goal"_s, TagColor::green}},
                                           .fieldLevel = FieldLevel::college, .endZoneEnabled = false,
                                           .stampedDefenseId = std::optional<QString>(u"d9"_s), .createdAt = stamp},
                                          clock);
    EXPECT_EQ(retagged.id, u"p2"_s);
    // The source also had one tag, so a size of 1 shows that the given list replaces the old one
    // and is not appended to it.
    EXPECT_EQ(retagged.tags.size(), 1);
    EXPECT_EQ(retagged.fieldLevel, FieldLevel::college);
    EXPECT_FALSE(retagged.endZoneEnabled);
    EXPECT_EQ(retagged.stampedDefenseId, std::optional<QString>(u"d9"_s));
    EXPECT_EQ(retagged.createdAt, stamp);
    EXPECT_EQ(retagged.groupId, source.groupId);
    EXPECT_EQ(retagged.notes.generalNotes, source.notes.generalNotes);
}

TEST(Play, ElementCopiesTakeNewIdentifiersAndFlags)
{
    const Play source = Play::fromJson(fullPlayJson(), platform::FakeClock(kNow)).value();
    // The fixture's player is not a defender, so the flag must come from the argument; the label
    // shows that the other fields are carried over.
    const Player player = source.players.at(0).copyWith(u"n1"_s, true);
    EXPECT_EQ(player.id, u"n1"_s);
    EXPECT_TRUE(player.isDefender);
    EXPECT_EQ(player.label, source.players.at(0).label);
    // The second argument names the player the route belongs to. Copying players under new
    // identifiers means passing the new one here, as n1 is, or the route would still point at the
    // old player.
    const PlayRoute route = source.routes.at(0).copyWith(u"n2"_s, u"n1"_s);
    EXPECT_EQ(route.playerId, u"n1"_s);
    EXPECT_EQ(route.points, source.routes.at(0).points);
    // std::nullopt stands in for the identifier so that only the flag is given; the fixture has it
    // true.
    EXPECT_EQ(source.textLabels.at(0).copyWith(std::nullopt, false).isDefender, false);
    EXPECT_EQ(source.defenseShapes.at(0).copyWith(u"n3"_s).id, u"n3"_s);
}

TEST(Play, EnumerationHelpers)
{
    // Names match exactly, capitals included: Grass is unknown and falls back to the default mode.
    EXPECT_EQ(FieldModeExtension::fromString(u"grass"), FieldMode::grass);
    EXPECT_EQ(FieldModeExtension::fromString(u"Grass"), FieldMode::defaultMode);
    EXPECT_EQ(FieldLevelExtension::fromString(u"college"), FieldLevel::college);
    EXPECT_EQ(FieldLevelExtension::fromString(u""), FieldLevel::highSchool);
    // rgba() holds alpha in its top byte, so 0xFF9C27B0 is fully opaque with red 9C, green 27 and
    // blue B0.
    EXPECT_EQ(displayColor(TagColor::purple).rgba(), 0xFF9C27B0u);
    EXPECT_EQ(displayColor(TagColor::yellow).rgba(), 0xFFFFEB3Bu);
}

} // namespace
