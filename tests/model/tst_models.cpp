/*
 * Tests the chat and app model types and their stored forms. Reply steps must encode to compact
 * JSON and decode all-or-nothing. Chat messages are saved from one context into a memory store and
 * fetched back through a second context, so each value comes from storage and not from the live
 * objects. Raw enum strings must match exactly. The predefined app icons must form one shared list
 * whose images exist as assets, and slugs are derived from names. The last test reads each schema
 * entity's Attribute and Relationship meta-enums and checks that their order matches the entity's
 * stored lists, on which reads and writes by position depend.
 */
#include "Platform/Assets.h"
#include "ModelTestSupport.h"
#include "Platform/Scheduler.h"
#include "TestMain.h"
#include "model/AppCategory.h"
#include "model/AppIconData.h"
#include "model/AppStoreData.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "model/TranscriptData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>

class ModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepListEncodesAsTheStoredJson()
    {
        AIReplyStep withDetails;
        // The id is written with braces and lower case, but the encoding must give upper case
        // without braces.
        withDetails.id = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b}"));
        withDetails.stepNumber = 1;
        withDetails.description = QStringLiteral("Search");
        withDetails.status = AIStepStatus::Running;
        withDetails.details = QStringLiteral("two sources");
        // The timestamp is 1 minute and 40.25 seconds after 2001-01-01 00:00 UTC, so the encoded
        // value must be 100.25, in seconds from that date.
        withDetails.timestamp = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC);
        // The bare step copies the first one and then changes its id, number and status and clears
        // its details, so the two steps differ in those fields and the details key must be left
        // out of the second.
        AIReplyStep bare = withDetails;
        bare.id = QUuid::createUuid();
        bare.stepNumber = 2;
        bare.details.reset();
        bare.status = AIStepStatus::Failed;

        const QByteArray json = AIStepTransformer::encode({withDetails, bare});
        const QJsonArray array = QJsonDocument::fromJson(json).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B"));
        QCOMPARE(first.value(QStringLiteral("stepNumber")).toInteger(), 1);
        QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        QCOMPARE(first.value(QStringLiteral("details")).toString(), QStringLiteral("two sources"));
        QCOMPARE(first.value(QStringLiteral("timestamp")).toDouble(), 100.25);
        QVERIFY(!array.at(1).toObject().contains(QStringLiteral("details")));
        QVERIFY(!json.contains('\n'));

        const auto back = AIStepTransformer::decode(json);
        QVERIFY(back);
        // Decoding must give back steps equal to both originals, including the fractional
        // timestamp and the absent details.
        QCOMPARE(*back, (QList<AIReplyStep>{withDetails, bare}));
        QCOMPARE(AIStepTransformer::encode({}), QByteArray("[]"));
        QCOMPARE(AIStepTransformer::decode("[]"), std::optional<QList<AIReplyStep>>(QList<AIReplyStep>{}));
    }

    // Each row gives the step count expected after decoding, or -1 when decoding must fail. A
    // single bad step fails the whole list, and so do the case-sensitive status "Done", a missing
    // timestamp or a text step number.
    void stepListDecodesWholeOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("steps"); // -1: absent
        const QByteArray good = R"({"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","stepNumber":1,"description":"d","status":"pending","timestamp":5})";
        QTest::newRow("one step") << QByteArray("[" + good + "]") << 1;
        QTest::newRow("null details") << QByteArray(R"([{"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","stepNumber":1,"description":"d","status":"pending","details":null,"timestamp":5,"extra":true}])") << 1;
        QTest::newRow("one bad status") << QByteArray("[" + good + R"(,{"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5C","stepNumber":2,"description":"d","status":"Done","timestamp":5}])") << -1;
        QTest::newRow("missing timestamp") << QByteArray(R"([{"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","stepNumber":1,"description":"d","status":"pending"}])") << -1;
        QTest::newRow("step number as text") << QByteArray(R"([{"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","stepNumber":"1","description":"d","status":"pending","timestamp":5}])") << -1;
        QTest::newRow("not an array") << QByteArray(good) << -1;
        QTest::newRow("garbage") << QByteArray("[{") << -1;
    }
    void stepListDecodesWholeOrNotAtAll()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, steps);
        const auto decoded = AIStepTransformer::decode(json);
        // Only the one-step rows reach the details check: an explicit null details reads as
        // absent, as a missing key does.
        QCOMPARE(decoded ? int(decoded->size()) : -1, steps);
        if (decoded && steps == 1)
            QVERIFY(!decoded->first().details);
    }

    void messagesKeepTheirStepsAndKindsThroughTheStore()
    {
        // The five messages are timestamped 1 second before the base time, then at it and 1, 2 and
        // 3 seconds after it. Fetching by ascending timestamp therefore gives the order user,
        // reply, empty reply, HTML, tool.
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        auto *task = new TaskData(QUuid::createUuid(), QStringLiteral("T"), std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(),
                                  false, std::nullopt, std::nullopt, StreamStatus::Idle, std::nullopt);
        ctx->insert(task);
        const QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
        AIReplyStep step;
        step.description = QStringLiteral("Look up");
        step.timestamp = now;
        auto *reply = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), QStringLiteral("Answer"), AIReplyStatus::InProgress, QList<AIReplyStep>{step}, now, task);
        auto *empty = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, std::nullopt, QList<AIReplyStep>{}, now.addSecs(1), task);
        auto *html = ChatMessageData::withHtmlContent(QStringLiteral("<p>x</p>"), now.addSecs(2), task);
        auto *tool = ChatMessageData::withToolResponseContent(QStringLiteral("search-_-Perplexity"), QString(), std::nullopt, now.addSecs(3), task);
        auto *user = ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("hello"), now.addSecs(-1), task);
        QCOMPARE(html->sender(), QStringLiteral("ai"));
        QCOMPARE(html->messageType(), MessageType::Html);
        QCOMPARE(tool->sender(), QStringLiteral("tool_response"));
        QCOMPARE(tool->toolResponseContent(), std::optional<QString>(QString()));
        QVERIFY(!user->aiReplySteps());
        // Each factory call is passed the task, so all five messages are already on the task's
        // list before the save.
        QCOMPARE(task->chatMessages().size(), 5);
        ctx->save();
        // reply and empty are checked only after the fetch, through chat[1] and chat[2].
        Q_UNUSED(reply)
        Q_UNUSED(empty)

        ModelContext other(store.get());
        // A second context on the same store must load every value from what the save wrote, not
        // from the objects made above.
        const QList<ChatMessageData *> chat = other.fetch<ChatMessageData>({}, {{QStringLiteral("timestamp"), true}});
        QCOMPARE(chat.size(), 5);
        QCOMPARE(chat[0]->userTextMessage(), std::optional<QString>(QStringLiteral("hello")));
        QCOMPARE(chat[1]->aiReplySteps(), std::optional<QList<AIReplyStep>>(QList<AIReplyStep>{step}));
        QCOMPARE(chat[1]->aiReplyStatus(), std::optional<AIReplyStatus>(AIReplyStatus::InProgress));
        // An empty step list must come back as a present empty list, and a missing status must
        // stay absent, so storage keeps the difference between empty and absent.
        QCOMPARE(chat[2]->aiReplySteps(), std::optional<QList<AIReplyStep>>(QList<AIReplyStep>{})); // empty, not absent
        QVERIFY(!chat[2]->aiReplyStatus());
        QCOMPARE(chat[3]->htmlContent(), std::optional<QString>(QStringLiteral("<p>x</p>")));
        QCOMPARE(chat[4]->toolResponseContent(), std::optional<QString>(QString())); // present and empty
        QVERIFY(!chat[4]->clientDisplayName());
        // Replies and HTML documents share the sender "ai".
        QCOMPARE(other.fetch<ChatMessageData>(Predicate::equal(QStringLiteral("sender"), QStringLiteral("ai"))).size(), 3);
        QCOMPARE(chat[0]->task()->title(), QStringLiteral("T"));
    }

    void rawValuesMatchExactly()
    {
        // Raw strings match exactly: capitals, an empty string or a hyphen in place of an
        // underscore all give no value.
        QCOMPARE(streamStatusFromRaw(QStringLiteral("streaming")), std::optional<StreamStatus>(StreamStatus::Streaming));
        QVERIFY(!streamStatusFromRaw(QStringLiteral("Streaming")));
        QVERIFY(!streamStatusFromRaw(QString()));
        QCOMPARE(allStreamStatuses().size(), 4);
        QCOMPARE(messageTypeFromRaw(QStringLiteral("html_document")), std::optional<MessageType>(MessageType::Html));
        QVERIFY(!messageTypeFromRaw(QStringLiteral("HTML_DOCUMENT")));
        QVERIFY(!messageTypeFromRaw(QStringLiteral("html-document")));
        QCOMPARE(rawValue(AIReplyStatus::FinishedWithError), QStringLiteral("finished_with_error"));
    }

    void predefinedAppIconsAreTwentyNineSharedObjects()
    {
        // The list must hold 29 icons, with Slack first, Perplexity at index 27 and Default last,
        // and a second call must return the same objects.
        const QList<AppIconData *> icons = AppIconData::defaultAppIcons();
        QCOMPARE(icons.size(), 29);
        QCOMPARE(icons.first()->name(), QStringLiteral("Slack"));
        QCOMPARE(icons.at(27)->name(), QStringLiteral("Perplexity"));
        QCOMPARE(icons.last()->name(), QStringLiteral("Default"));
        QCOMPARE(icons.last()->iconName(), QStringLiteral("app_logo_placeholder_1"));
        QCOMPARE(AppIconData::defaultAppIcons(), icons);
        QSet<QString> names;
        const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
        for (AppIconData *icon : icons) {
            names.insert(icon->name());
            // Colours must be "#" followed by six upper-case hex digits.
            QVERIFY2(hex.match(icon->colorHex()).hasMatch(), qPrintable(icon->colorHex()));
            QVERIFY(icon->appLink() && icon->appLink()->startsWith(QLatin1String("https://")));
            QVERIFY(icon->tasks().isEmpty());
        }
        QCOMPARE(names.size(), 29);
        QCOMPARE(icons.at(14)->appLink()->section(QLatin1Char('/'), 3), QStringLiteral("launch/excel"));
        // Records are values by identity, not by fields.
        auto *copy = new AppIconData(QUuid::createUuid(), QStringLiteral("Gmail"), QStringLiteral("#EA4335"), QStringLiteral("gmail_logo"), std::nullopt);
        QVERIFY(copy != icons.at(7));
        QVERIFY(copy->persistentModelID() != icons.at(7)->persistentModelID());
        delete copy;
    }

    // A given slug is returned unchanged, even when it is empty. Without one, the slug comes from
    // the name in lower case. Spaces and hyphens become underscores: "Zed - CRM" gives three
    // underscores. Dots, parentheses and punctuation are dropped, while accented letters and
    // combining marks are kept.
    void resolvedSlug_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("appSlug");
        QTest::addColumn<QString>("slug");
        QTest::newRow("slug wins") << QStringLiteral("Acme Notes") << QVariant(QStringLiteral("acme")) << QStringLiteral("acme");
        QTest::newRow("empty slug wins") << QStringLiteral("Acme Notes") << QVariant(QString()) << QString();
        QTest::newRow("spaces") << QStringLiteral("Acme Notes") << QVariant() << QStringLiteral("acme_notes");
        QTest::newRow("dot") << QStringLiteral("Data.Sync") << QVariant() << QStringLiteral("datasync");
        QTest::newRow("parentheses") << QStringLiteral("Foo (Beta)") << QVariant() << QStringLiteral("foo_beta");
        QTest::newRow("hyphen") << QStringLiteral("Zed - CRM") << QVariant() << QStringLiteral("zed___crm");
        QTest::newRow("accent") << QStringLiteral("Café Bot") << QVariant() << QStringLiteral("café_bot");
        QTest::newRow("combining mark") << QStringLiteral("Cafe\u0301") << QVariant() << QStringLiteral("cafe\u0301");
        QTest::newRow("punctuation and emoji") << QStringLiteral("!!! 🚀") << QVariant() << QStringLiteral("_");
        QTest::newRow("only punctuation") << QStringLiteral("?!.🚀") << QVariant() << QString();
    }
    void resolvedSlug()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, appSlug);
        QFETCH(QString, slug);
        AppStoreData app(QUuid::createUuid(), std::nullopt, name, QStringLiteral("dev"), QStringLiteral("d"), QStringLiteral("i"), std::nullopt,
                         QStringLiteral("Free"), 4, AppCategory::Productivity, false, false, QDateTime::currentDateTimeUtc(), 0, std::nullopt,
                         false, false, false, false, appSlug.isValid() ? std::optional<QString>(appSlug.toString()) : std::nullopt);
        QCOMPARE(app.resolvedSlug(), slug);
        QCOMPARE(app.category(), QStringLiteral("Productivity"));
    }

    void storeCategoriesAreTheTwentyTwoDisplayNames()
    {
        const QList<AppCategory> all = allAppCategories();
        // There must be 22 categories, each of which round-trips through its raw display name.
        QCOMPARE(all.size(), 22);
        QCOMPARE(all.first(), AppCategory::ArtificialIntelligence);
        QCOMPARE(all.last(), AppCategory::WebAppDevelopment);
        QCOMPARE(rawValue(all.first()), QStringLiteral("Artificial Intelligence (AI)"));
        for (AppCategory c : all)
            QCOMPARE(appCategoryFromRaw(rawValue(c)), std::optional<AppCategory>(c));
        // Parsing a raw name is exact, so any change of case, a missing space or a trailing space
        // yields no category.
        QCOMPARE(appCategoryFromRaw(QStringLiteral("Help Desk & Support")), std::optional<AppCategory>(AppCategory::HelpDeskSupport));
        QVERIFY(!appCategoryFromRaw(QStringLiteral("help desk & support")));
        QVERIFY(!appCategoryFromRaw(QStringLiteral("Help Desk &Support")));
        QVERIFY(!appCategoryFromRaw(QStringLiteral("Help Desk & Support ")));
        QVERIFY(!appCategoryFromRaw(QString()));
        // Two categories share one icon, so icon names are not unique across categories.
        QCOMPARE(iconName(AppCategory::WebAppDevelopment), iconName(AppCategory::DeveloperTools));
        QCOMPARE(iconName(AppCategory::Crm), QStringLiteral("ic_crm"));
    }

    void everyNamedImageIsAnAsset()
    {
        // Every category icon and every predefined app icon must name an asset that exists.
        for (AppCategory c : allAppCategories())
            QVERIFY2(Assets::has(iconName(c)), qPrintable(iconName(c)));
        for (AppIconData *icon : AppIconData::defaultAppIcons())
            QVERIFY2(Assets::has(icon->iconName()), qPrintable(icon->iconName()));
    }

    // A model reads and writes its values by the position of its Attribute (and Relationship)
    // enum in its stored list: each enumerator must sit where its entry does.
    void enumsFollowTheStoredLists_data()
    {
        QTest::addColumn<QString>("model");
        const Schema schema = ModelStore::schema();
        // One data row per schema entity, named after the entity.
        for (const EntityDescription *e : schema.entities())
            QTest::newRow(qPrintable(e->name)) << e->name;
    }
    void enumsFollowTheStoredLists()
    {
        QFETCH(QString, model);
        const Schema schema = ModelStore::schema();
        const EntityDescription *entity = schema.entity(model);
        // A blank instance from the entity's factory is enough to reach its meta-object and
        // enumerators.
        const std::unique_ptr<PersistentModel> blank(entity->factory());
        const QMetaObject *meta = blank->metaObject();
        QStringList attributes, relationships;
        for (const AttributeDescription &a : entity->attributes)
            attributes << a.name;
        for (const RelationshipDescription &r : entity->relationships)
            relationships << r.name;
        for (const auto &[kind, names] : {std::pair{QStringLiteral("Attribute"), attributes}, std::pair{QStringLiteral("Relationship"), relationships}}) {
            const int index = meta->indexOfEnumerator(qPrintable(kind));
            // A model may lack the enum only when it has no entries of that kind.
            if (index < 0) {
                QVERIFY2(names.isEmpty(), qPrintable(kind + QStringLiteral(" enum missing")));
                continue;
            }
            const QMetaEnum enumeration = meta->enumerator(index);
            QStringList keys, expected;
            for (int i = 0; i < enumeration.keyCount(); ++i) {
                // Enum values must run 0, 1, 2 and so on with no gaps, so each one is a valid
                // position in the stored list.
                QCOMPARE(enumeration.value(i), i);
                keys << QString::fromLatin1(enumeration.key(i));
            }
            for (const QString &name : names)
                expected << kind + name.left(1).toUpper() + name.mid(1);
            QCOMPARE(keys, expected);
        }
    }
};

TAVO_TEST_MAIN(ModelsTest)
#include "tst_models.moc"
