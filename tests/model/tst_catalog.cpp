/*
 * Tests how catalog pages and their apps are decoded and turned into store rows. The helpers build
 * a two-app page from a fixture app: the first app is the one a row changes, and the second,
 * "app_2", stays intact. Rows then go through PipedreamResponse::decode, which must take or refuse
 * the whole page and fill its error text exactly when it refuses. Apps then go through
 * AppStoreData::fromCatalogApp, which derives the category, developer, rating and description. The
 * log sink is swapped for one test and restored by a scope guard, so other tests never write into
 * it.
 */
#include "TestMain.h"
#include "model/AppStoreData.h"
#include "model/PipedreamResponse.h"
#include "Platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace {

// A complete fixture app, in which every key the decoder reads is present and well typed. Rows
// copy it and then change one key, so each failure comes from that one key.
QJsonObject app(const QString &id = QStringLiteral("app_1"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name_slug"), QStringLiteral("acme_notes")},
                       {QStringLiteral("name"), QStringLiteral("Acme Notes")},
                       {QStringLiteral("auth_type"), QStringLiteral("oauth")},
                       {QStringLiteral("description"), QStringLiteral("Notes for teams")},
                       {QStringLiteral("img_src"), QStringLiteral("https://img.example/acme.png")},
                       {QStringLiteral("custom_fields_json"), QStringLiteral("[]")},
                       {QStringLiteral("categories"), QJsonArray{QStringLiteral("Productivity")}},
                       {QStringLiteral("featured_weight"), 0}};
}

// Wraps the given app and a fixed second app "app_2" in a page with an unknown top-level key, so a
// decoded page must hold two apps. By default page_info has totals of 2 and an end cursor of "c2".
QByteArray page(const QJsonObject &first, const QJsonObject &info = {{QStringLiteral("total_count"), 2}, {QStringLiteral("count"), 2}, {QStringLiteral("end_cursor"), QStringLiteral("c2")}})
{
    return QJsonDocument(QJsonObject{{QStringLiteral("page_info"), info}, {QStringLiteral("data"), QJsonArray{first, app(QStringLiteral("app_2"))}}, {QStringLiteral("extra"), true}})
        .toJson(QJsonDocument::Compact);
}

// Builds an already decoded catalog app with a null icon source, a fixed id "app_9" and a fixed
// slug "slug_9", so tests can check what fromCatalogApp copies and what it derives.
PipedreamApp catalogApp(const QString &name, const QStringList &categories, qint64 weight = 0, const QString &description = QStringLiteral("d"))
{
    PipedreamApp a;
    a.id = QStringLiteral("app_9");
    a.nameSlug = QStringLiteral("slug_9");
    a.name = name;
    a.description = description;
    a.imgSrc = QString();
    a.categories = categories;
    a.featuredWeight = weight;
    return a;
}

} // namespace

class CatalogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row changes one thing and states whether the page still decodes. Unknown keys and a
    // missing or null auth_type are accepted, but a null description, a wrongly typed field, a
    // fractional weight, a missing custom_fields_json or a text count fails the whole page.
    void pageDecodesStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QJsonObject a = app();
        QJsonObject extra = a;
        extra.insert(QStringLiteral("unknown"), 1);
        QTest::newRow("complete, extra keys ignored") << page(extra) << true;
        QJsonObject noAuth = a;
        noAuth.remove(QStringLiteral("auth_type"));
        QTest::newRow("missing auth_type") << page(noAuth) << true;
        QJsonObject nullAuth = a;
        nullAuth.insert(QStringLiteral("auth_type"), QJsonValue::Null);
        QTest::newRow("null auth_type") << page(nullAuth) << true;
        QJsonObject nullDescription = a;
        nullDescription.insert(QStringLiteral("description"), QJsonValue::Null);
        QTest::newRow("null description fails the page") << page(nullDescription) << false;
        QJsonObject numberName = a;
        numberName.insert(QStringLiteral("name"), 42);
        QTest::newRow("number as name") << page(numberName) << false;
        QJsonObject textWeight = a;
        textWeight.insert(QStringLiteral("featured_weight"), QStringLiteral("3"));
        QTest::newRow("featured weight as text") << page(textWeight) << false;
        QJsonObject fraction = a;
        fraction.insert(QStringLiteral("featured_weight"), 1.5);
        QTest::newRow("featured weight with a fraction") << page(fraction) << false;
        QJsonObject objectCategories = a;
        objectCategories.insert(QStringLiteral("categories"), QJsonObject{{QStringLiteral("a"), 1}});
        QTest::newRow("categories as object") << page(objectCategories) << false;
        QJsonObject noFields = a;
        noFields.remove(QStringLiteral("custom_fields_json"));
        QTest::newRow("missing custom fields") << page(noFields) << false;
        QTest::newRow("count as text") << page(a, {{QStringLiteral("total_count"), 2}, {QStringLiteral("count"), QStringLiteral("2")}}) << false;
        QTest::newRow("no data") << QByteArray(R"({"page_info":{"total_count":0,"count":0}})") << false;
        QTest::newRow("not json") << QByteArray("{\"page_info\":") << false;
    }
    // Both checks go together: a page that decodes leaves the error empty, and a refused page must
    // set it. A decoded page keeps both apps.
    void pageDecodesStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QString error;
        const auto decoded = PipedreamResponse::decode(json, &error);
        QCOMPARE(bool(decoded), decodes);
        QCOMPARE(error.isEmpty(), decodes);
        if (decoded)
            QCOMPARE(decoded->data.size(), 2);
    }

    // An app without a usable slug is left out alone; the page, its other apps and its
    // paging still come in.
    void unusableSlugSkipsOnlyThatApp_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    // The lines list is static so that the captureless sink lambda can reach it. It is cleared at
    // the start of each row, because rows share the one list.
    void unusableSlugSkipsOnlyThatApp()
    {
        QFETCH(QString, slug);
        static QStringList lines;
        lines.clear();
        Log::setSink([](const QString &l) { lines << l; });
        // The sink is reset when the test returns, even after a failed check, so later tests never
        // log into this list.
        auto restore = qScopeGuard([] { Log::setSink(nullptr); });
        QJsonObject bad = app();
        bad.insert(QStringLiteral("name_slug"), slug);
        QString error;
        const auto decoded = PipedreamResponse::decode(page(bad), &error);
        QVERIFY2(decoded, qPrintable(error));
        // Only the bad first app is dropped: "app_2" and the "c2" cursor survive, and exactly one
        // log line names "app_1".
        QCOMPARE(decoded->data.size(), 1);
        QCOMPARE(decoded->data.first().id, QStringLiteral("app_2"));
        QCOMPARE(decoded->pageInfo.endCursor, std::optional<QString>(QStringLiteral("c2")));
        QCOMPARE(lines.filter(QStringLiteral("app_1")).size(), 1);
        // A missing slug is a malformed app, and still refuses the page.
        bad.remove(QStringLiteral("name_slug"));
        QVERIFY(!PipedreamResponse::decode(page(bad)));
    }

    // The first app has no auth_type, while the last is the untouched fixture app that keeps
    // "oauth". The total of 7 against a count of 2 shows the total is read as given, not counted
    // from the data. The null end_cursor and the missing start_cursor both read as absent.
    void optionalKeysReadAsAbsent()
    {
        QJsonObject a = app();
        a.remove(QStringLiteral("auth_type"));
        auto decoded = PipedreamResponse::decode(page(a, {{QStringLiteral("total_count"), 7}, {QStringLiteral("count"), 2}, {QStringLiteral("end_cursor"), QJsonValue::Null}}));
        QVERIFY(decoded);
        QCOMPARE(decoded->pageInfo.totalCount, 7);
        QVERIFY(!decoded->pageInfo.endCursor);
        QVERIFY(!decoded->pageInfo.startCursor);
        QVERIFY(!decoded->data.first().authType);
        QCOMPARE(decoded->data.last().authType, std::optional<QString>(QStringLiteral("oauth")));
        // Encoding leaves absent values out rather than writing null.
        const QJsonObject encoded = QJsonDocument::fromJson(decoded->encode()).object();
        QVERIFY(!encoded.value(QStringLiteral("page_info")).toObject().contains(QStringLiteral("end_cursor")));
        QVERIFY(!encoded.value(QStringLiteral("data")).toArray().first().toObject().contains(QStringLiteral("auth_type")));
        // The encoded form must decode again, so encode and decode keep each other's format.
        QVERIFY(PipedreamResponse::decode(decoded->encode()));
    }

    // The category is matched case-insensitively, "AI" and "Artificial Intelligence" give the same
    // category, and an empty list falls back to Productivity.
    void categoryFromTheFirstCatalogCategory_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<AppCategory>("category");
        QTest::newRow("Productivity") << QStringList{QStringLiteral("Productivity")} << AppCategory::Productivity;
        QTest::newRow("upper case") << QStringList{QStringLiteral("DEVELOPER TOOLS")} << AppCategory::DeveloperTools;
        QTest::newRow("AI") << QStringList{QStringLiteral("AI")} << AppCategory::ArtificialIntelligence;
        QTest::newRow("Artificial Intelligence") << QStringList{QStringLiteral("Artificial Intelligence")} << AppCategory::ArtificialIntelligence;
        QTest::newRow("ampersand") << QStringList{QStringLiteral("help desk & support")} << AppCategory::HelpDeskSupport;
        QTest::newRow("trailing space") << QStringList{QStringLiteral("CRM ")} << AppCategory::Productivity;
        QTest::newRow("unknown first, CRM second") << QStringList{QStringLiteral("Gizmos"), QStringLiteral("CRM")} << AppCategory::Productivity;
        QTest::newRow("none") << QStringList() << AppCategory::Productivity;
    }
    void categoryFromTheFirstCatalogCategory()
    {
        QFETCH(QStringList, categories);
        QFETCH(AppCategory, category);
        std::unique_ptr<AppStoreData> row(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("X"), categories)));
        // category() returns the raw string, so the expected enum value is compared through
        // rawValue.
        QCOMPARE(row->category(), rawValue(category));
    }

    void developerRatingAndDescription()
    {
        // The name has leading spaces, weight 1 and an empty description, so this row checks
        // developer trimming, the fixed rating and the default description text together.
        std::unique_ptr<AppStoreData> a(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("  Acme  Notes"), {}, 1, QString())));
        QCOMPARE(a->developer(), QStringLiteral("Acme"));
        QCOMPARE(a->rating(), 4.5);
        QCOMPARE(a->appDescription(), QStringLiteral("Integration available via Pipedream"));
        // A null icon source becomes a present but empty URL, not an absent one.
        QCOMPARE(a->iconURL(), std::optional<QString>(QString()));
        QCOMPARE(a->pipedreamId(), std::optional<QString>(QStringLiteral("app_9")));
        QCOMPARE(a->iconName(), QStringLiteral("slug_9"));
        QCOMPARE(a->resolvedSlug(), QStringLiteral("slug_9"));
        QCOMPARE(a->price(), QStringLiteral("Free"));
        QVERIFY(!a->isInstalled() && !a->mcpInstalled() && !a->isVerifyingAuth());
        QCOMPARE(a->featuredWeight(), 1);

        // A name of only spaces has no first word, so the developer is "Unknown". A description of
        // one space is not empty and is kept as it is.
        std::unique_ptr<AppStoreData> spaces(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("   "), {}, 0, QStringLiteral(" "))));
        QCOMPARE(spaces->developer(), QStringLiteral("Unknown"));
        QCOMPARE(spaces->appDescription(), QStringLiteral(" "));
        std::unique_ptr<AppStoreData> tab(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("Tab\tName Co"), {})));
        // A tab does not split the name, so "Tab\tName Co" gives the developer "Tab\tName".
        QCOMPARE(tab->developer(), QStringLiteral("Tab\tName"));

        QSet<double> ratings;
        // Weights alternate between 0 and -3 over 20 conversions. Every rating must stay within
        // 3.5 to 4.9, and more than one distinct value must appear.
        for (int i = 0; i < 20; ++i) {
            std::unique_ptr<AppStoreData> r(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("Same"), {}, i % 2 ? 0 : -3)));
            QVERIFY(r->rating() >= 3.5 && r->rating() <= 4.9);
            ratings.insert(r->rating());
        }
        QVERIFY(ratings.size() > 1); // drawn anew at every conversion
        std::unique_ptr<AppStoreData> again(AppStoreData::fromCatalogApp(catalogApp(QStringLiteral("  Acme  Notes"), {}, 1)));
        // Converting the same catalog app twice gives two rows with different ids.
        QVERIFY(again->id() != a->id());
    }
};

TAVO_TEST_MAIN(CatalogTest)
#include "tst_catalog.moc"
