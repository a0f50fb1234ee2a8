/*
 * Checks that a saved folder order sorts a list of groups, and that it is stored apart for each
 * mode and signed-in user. The reordering is tested as a pure function on short lists of ids. The
 * fixture tests save and load through a cloud app on a temporary directory, after an anonymous
 * sign-in, and use privileged Firestore access to look at or plant the stored document directly.
 */
#include <app/services/folder_order_service.h>

#include <tests/app/services/cloud_test_support.h>

#include <platform/documents/document_reference.h>

using namespace Qt::StringLiterals;
using namespace cloud_test;

namespace {

QStringList idsOf(const QList<PlayGroup>& groups)
{
    QStringList ids;
    for (const PlayGroup& group : groups) {
        ids.append(group.id);
    }
    return ids;
}

QList<PlayGroup> folders(const QStringList& ids)
{
    QList<PlayGroup> groups;
    for (const QString& id : ids) {
        groups.append(PlayGroup(id, id, LocalDateTime::fromLocal(QDate(2026, 1, 1), QTime(9, 0))));
    }
    return groups;
}

TEST(FolderOrderApply, OrderedFoldersFirstThenTheRestInTheirOrder)
{
    struct Case {
        std::optional<QStringList> order;
        QStringList expected;
    };
    // X names no folder and is skipped, and C, which the order leaves out, follows the ordered
    // ones: B, X, A gives B, A, C. The second C in the last row counts for nothing. No order and
    // an empty order both leave the list as it was.
    const QList<Case> cases = {
        {QStringList{u"B"_s, u"X"_s, u"A"_s}, {u"B"_s, u"A"_s, u"C"_s}},
        {std::nullopt, {u"A"_s, u"B"_s, u"C"_s}},
        {QStringList(), {u"A"_s, u"B"_s, u"C"_s}},
        {QStringList{u"C"_s, u"C"_s}, {u"C"_s, u"A"_s, u"B"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(FolderOrderService::applyOrder(folders({u"A"_s, u"B"_s, u"C"_s}), c.order)), c.expected);
    }
}

class FolderOrderServiceTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the directory outlives the app that works in it.
    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> app = makeCloudApp(dir.path(), std::make_shared<platform::FakeConnectivity>());
    FolderOrderService service{*app};
};

TEST_F(FolderOrderServiceTest, EachModeHasItsOrderForTheSignedInUserOnly)
{
    // Nobody signed in: nothing is loaded or saved.
    run(service.saveOrder({u"A"_s}, false));
    EXPECT_FALSE(run(service.loadOrder(false)).has_value());

    const QString uid = run(app->auth().signInAnonymously()).user.uid;
    EXPECT_FALSE(run(service.loadOrder(false)).has_value());
    run(service.saveOrder({u"B"_s, u"A"_s}, false));
    run(service.saveOrder({u"T"_s}, true));
    EXPECT_EQ(run(service.loadOrder(false)), (QStringList{u"B"_s, u"A"_s}));
    EXPECT_EQ(run(service.loadOrder(true)), QStringList{u"T"_s});
    EXPECT_EQ(service._ref(uid, true).path(), u"users/%1/settings/tackle_folder_order"_s.arg(uid));
    EXPECT_EQ(run(app->privilegedFirestore().doc(u"users/%1/settings/flag_folder_order"_s.arg(uid)).get()).data(),
              (QVariantMap{{u"order"_s, QVariantList{u"B"_s, u"A"_s}}}));
}

TEST_F(FolderOrderServiceTest, AnOrderThatDoesNotReadIsNoOrder)
{
    const QString uid = run(app->auth().signInAnonymously()).user.uid;
    const platform::DocumentReference flag = app->privilegedFirestore().doc(u"users/%1/settings/flag_folder_order"_s.arg(uid));
    // One entry that is not text voids the whole list: the answer is no order, not an order of
    // just A.
    run(flag.set(QVariantMap{{u"order"_s, QVariantList{u"A"_s, qint64(3)}}}));
    EXPECT_FALSE(run(service.loadOrder(false)).has_value());
    run(flag.set(QVariantMap{{u"order"_s, u"A"_s}}));
    EXPECT_FALSE(run(service.loadOrder(false)).has_value());
}

TEST_F(FolderOrderServiceTest, AFailedSaveReachesTheCallerAndKeepsTheStoredOrder)
{
    const std::shared_ptr<RuleTrace> rules = traceRules(*app);
    run(app->auth().signInAnonymously());
    run(service.saveOrder({u"A"_s, u"B"_s}, false));
    rules->deny = u"flag_folder_order"_s;

    const QString failed = run(testing_support::failureOf(service.saveOrder({u"B"_s, u"A"_s}, false)));
    EXPECT_TRUE(failed.startsWith(u"permission-denied"_s)) << failed.toStdString();
    // The denial is lifted first, so that the load answers with what is stored and not with an
    // effect of the rule.
    rules->deny.clear();
    EXPECT_EQ(run(service.loadOrder(false)), (QStringList{u"A"_s, u"B"_s}));
}

TEST_F(FolderOrderServiceTest, AUserIdThatIsNotOneSegmentAddressesNothing)
{
    // A slash would add a level to the document path, and Firestore does not accept two dots as a
    // document id.
    EXPECT_FALSE(service._ref(u"a/b"_s, false).isValid());
    EXPECT_FALSE(service._ref(u".."_s, true).isValid());
}

} // namespace
