/*
 * Checks that a store written by a schema 1.0.0 build opens under this build's models and under
 * edited copies of them. The store is loaded from a SQL fixture, and the edits are ones a later
 * build might make: attributes added or removed, a new model, or changes that cannot be carried
 * over. Models copies today's entity descriptions so a test can edit them, and gives each one a
 * factory that builds AnyRow, which reads and writes values by name. readAll snapshots every row
 * as encoded column values plus sorted linked row keys, so one open can be compared with another.
 * Each test also checks the carry-over log line, or the StoreError a refused store throws.
 */
#include "LogCapture.h"
#include "ModelTestSupport.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Store/ColumnCodec.h"
#include "TestMain.h"
#include "model/AppIconData.h"
#include "model/AppStoreData.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"

#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

// A row of any model, read and written by name: the models as another build declares them.
class AnyRow : public PersistentModel {
public:
    // The description is not owned. It must outlive the row, which Models ensures by holding each
    // description in a shared_ptr.
    explicit AnyRow(const EntityDescription *entity) : m_entity(entity) {}
    const EntityDescription &entityDescription() const override { return *m_entity; }
    void set(const QString &name, const QVariant &value) { setAttribute(m_entity->attributeIndex(name), value); }
    void link(const QString &name, const QList<PersistentModel *> &targets)
    {
        // One call covers both kinds of relationship. A to-one link takes only the first target,
        // and an empty list gives targets.value(0), a null pointer, which clears the link.
        const int r = m_entity->relationshipIndex(name);
        if (m_entity->relationships[r].toMany)
            setToMany(r, targets);
        else
            setToOne(r, targets.value(0));
    }
    // The row keys of a relationship's models, sorted.
    QVariantList linked(const QString &name) const
    {
        const int r = m_entity->relationshipIndex(name);
        // A to-one link is wrapped in a one-element list so both kinds share the loop below, which
        // drops a null target.
        const QList<PersistentModel *> models = m_entity->relationships[r].toMany ? toMany(r) : QList<PersistentModel *>{toOne(r)};
        QList<qint64> keys;
        for (PersistentModel *m : models)
            if (m)
                keys << m->persistentModelID().rowId;
        // Sorting makes the result independent of fetch order. For example, linked keys 7 and 2
        // always come out as [2, 7], so two snapshots of the same links compare equal.
        std::sort(keys.begin(), keys.end());
        return QVariantList(keys.begin(), keys.end());
    }

private:
    const EntityDescription *m_entity;
};

// Today's models, copied so that a test can change them the way a later build would.
class Models {
public:
    // Each entity is copied by make_shared, so edits made by a test never reach
    // ModelStore::schema().
    Models()
    {
        const Schema today = ModelStore::schema();
        for (const EntityDescription *e : today.entities())
            add(*e);
    }
    EntityDescription &entity(const QString &name)
    {
        for (const auto &e : m_entities)
            if (e->name == name)
                return *e;
        // qFatal ends the run on an unknown name, so a misspelt model in test data cannot go on
        // unnoticed.
        qFatal("no model %s", qPrintable(name));
    }
    void add(const EntityDescription &description)
    {
        auto e = std::make_shared<EntityDescription>(description);
        // The factory captures the copy's address. Every row the store builds for this entity is
        // therefore an AnyRow bound to it, which is what lets readAll cast fetched models to
        // AnyRow.
        e->factory = [raw = e.get()] { return static_cast<PersistentModel *>(new AnyRow(raw)); };
        m_entities.append(e);
    }
    Schema schema() const
    {
        QList<const EntityDescription *> entities;
        for (const auto &e : m_entities)
            entities << e.get();
        // The version stays today's, so a changed Models differs from the store only in its
        // entities, and the store must find the change from the models themselves.
        return Schema(entities, ModelStore::schema().version());
    }

private:
    // shared_ptr keeps each description at a fixed address while the list grows, since the
    // factories and AnyRow rows hold raw pointers to it.
    QList<std::shared_ptr<EntityDescription>> m_entities;
};

// The attribute must exist, since its index is used directly.
void removeAttribute(EntityDescription &e, const QString &name)
{
    e.attributes.removeAt(e.attributeIndex(name));
}

// Every row of every model: its stored attribute values and the row keys it links to.
using Rows = QMap<QString, QMap<qint64, QVariantMap>>;

// Builds a snapshot keyed by entity name, then by row key. Attribute values pass through
// ColumnCodec::encode, so the comparison is between stored forms. Relationships become sorted row
// keys. The cast to AnyRow relies on the store having been opened with a Models schema.
Rows readAll(ModelContainer &store)
{
    // The context lives only for this call; all values are copied out before it ends.
    ModelContext ctx(&store);
    Rows out;
    for (const EntityDescription *e : store.schema().entities()) {
        for (PersistentModel *m : ctx.fetch(FetchDescriptor{e->name, {}, {}, 0, false})) {
            QVariantMap values;
            for (const AttributeDescription &a : e->attributes)
                values.insert(a.name, ColumnCodec::encode(a, m->valueForKey(a.name)));
            for (const RelationshipDescription &r : e->relationships)
                values.insert(r.name, static_cast<AnyRow *>(m)->linked(r.name));
            out[e->name].insert(m->persistentModelID().rowId, values);
        }
    }
    return out;
}

// busyTimeoutMs is how long the open waits on a store another connection has locked. The default
// of 5000 is lowered to 50 by the lock test so that its open fails quickly.
std::unique_ptr<ModelContainer> open(const Schema &schema, const QString &path, int busyTimeoutMs = 5000)
{
    // The transformer is registered before the container is built from the schema.
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.filePath = path;
    configuration.busyTimeoutMs = busyTimeoutMs;
    // Opening with a schema that differs from the stored one is where carry-over or refusal
    // happens; a refusal surfaces as a StoreError thrown from here.
    return std::make_unique<ModelContainer>(schema, configuration);
}

Rows readAll(const Schema &schema, const QString &path)
{
    // The container is destroyed at the end of this statement. Each call is therefore a separate
    // open and close, and each one can log its own carry-over line.
    return readAll(*open(schema, path));
}

// The store as a build of schema 1.0.0 wrote it, from the statements kept beside this test.
void writeTodaysStore(const QString &path)
{
    // The fixture is found through TAVO_SOURCE_DIR. If that variable is unset, the path is wrong
    // and the failure message names the file it tried.
    QFile sql(qEnvironmentVariable("TAVO_SOURCE_DIR") + QStringLiteral("/tests/model/fixtures/store-1.0.0.sql"));
    QVERIFY2(sql.open(QIODevice::ReadOnly), qPrintable(sql.fileName()));
    // Statements must end in a semicolon followed by a newline. Empty pieces, and pieces that are
    // only whitespace (skipped below), run nothing.
    const QStringList statements = QString::fromUtf8(sql.readAll()).split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
    {
        // A named connection keeps clear of Qt's default connection. The inner block destroys the
        // db and query handles before removeDatabase, because Qt warns when a connection still in
        // use is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &statement : statements)
            if (!statement.trimmed().isEmpty())
                QVERIFY2(q.exec(statement), qPrintable(statement + QStringLiteral(": ") + q.lastError().text()));
        // Finishing the query releases its statement before the connection closes.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Prefix of the line the store logs when it carries a store over to new models. Tests count it to
// tell whether a given open migrated.
const QString kCarriedOver = QStringLiteral("Store carried over to the current models: ");

} // namespace

class StoreMigrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init before every test function and every data row. Each run gets a fresh,
    // randomly named copy of the fixture, so no test sees rows written by another.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".store"));
        writeTodaysStore(m_path);
    }

    // The store a user has today opens with the models of this build, every row there: a model
    // change that cannot be carried over fails here before it reaches anyone's data.
    void todaysStoreOpensWithEveryRow()
    {
        QList<PromptRequest> asked;
        // Every prompt is recorded and answered with 1. The test then asserts that none was asked,
        // meaning the store opened without any recovery.
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            asked.append(r);
            return 1;
        });
        // The guard resets the responder even when a failed check returns early.
        auto restore = qScopeGuard([] { ModalPrompt::setResponder({}); });
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(m_path));
        QVERIFY(asked.isEmpty());
        ModelContext ctx(store.get());
        // Sorting on createdAt fixes which fixture row each index refers to.
        const QList<TaskData *> tasks = ctx.fetch<TaskData>({}, {{QStringLiteral("createdAt"), true}});
        QCOMPARE(tasks.size(), 3);
        QCOMPARE(tasks[0]->title(), QStringLiteral("Plan the trip"));
        QCOMPARE(tasks[0]->summary(), std::optional<QString>(QStringLiteral("Flights and a hotel")));
        QCOMPARE(tasks[0]->progress(), std::optional<double>(0.5));
        QCOMPARE(tasks[0]->streamStatus(), StreamStatus::Completed);
        QCOMPARE(tasks[0]->createdAt(), QDateTime(QDate(2026, 3, 14), QTime(9, 32), Qt::UTC));
        QVERIFY(tasks[0]->category() && tasks[0]->category()->title() == QStringLiteral("Work"));
        QCOMPARE(tasks[0]->apps().size(), 2);
        const QList<ChatMessageData *> messages = tasks[0]->chatMessages();
        QCOMPARE(messages.size(), 2);
        const auto reply = std::find_if(messages.begin(), messages.end(), [](ChatMessageData *m) { return m->messageType() == MessageType::Ai; });
        QVERIFY(reply != messages.end());
        // value_or turns a missing steps value into an empty list, so the check fails on size
        // rather than reading an empty optional.
        QCOMPARE((*reply)->aiReplySteps().value_or(QList<AIReplyStep>{}).size(), 2);
        QCOMPARE(tasks[1]->summary(), std::nullopt);
        QCOMPARE(tasks[1]->chatMessages().size(), 1);
        QVERIFY(tasks[2]->isCompleted());
        QCOMPARE(ctx.fetch<CategoryData>().size(), 2);
        QCOMPARE(ctx.fetch<AppIconData>().size(), 2);
        QCOMPARE(ctx.fetch<AppStoreData>().size(), 1);
    }

    // Each row either adds an attribute (added is set) or removes one (removed is set). The type
    // travels as an int and is cast back to AttributeType where the attribute is built.
    void changedModelKeepsEveryRow_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("added");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QString>("removed");
        QTest::newRow("optional attribute added") << QStringLiteral("TaskData") << QStringLiteral("note") << int(AttributeType::Text) << true << QVariant() << QString();
        // A required attribute is carried over here because it has a default of 3. Compare rank in
        // the refused cases, which has none.
        QTest::newRow("required attribute added") << QStringLiteral("TaskData") << QStringLiteral("priority") << int(AttributeType::Integer) << false << QVariant(qint64(3)) << QString();
        QTest::newRow("optional attribute with a default added") << QStringLiteral("ChatMessageData") << QStringLiteral("editedAt") << int(AttributeType::Date) << true
                                                                 << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)) << QString();
        QTest::newRow("attribute removed") << QStringLiteral("TaskData") << QString() << 0 << false << QVariant() << QStringLiteral("summary");
        QTest::newRow("transformable attribute removed") << QStringLiteral("ChatMessageData") << QString() << 0 << false << QVariant() << QStringLiteral("aiReplySteps");
    }
    void changedModelKeepsEveryRow()
    {
        QFETCH(QString, model);
        QFETCH(QString, added);
        QFETCH(int, type);
        QFETCH(bool, optional);
        QFETCH(QVariant, defaultValue);
        QFETCH(QString, removed);
        const Models today;
        // Snapshot under unchanged models; every later snapshot is compared with it.
        const Rows before = readAll(today.schema(), m_path);
        QCOMPARE(before.value(QStringLiteral("TaskData")).size(), 3);

        Models changed;
        EntityDescription &entity = changed.entity(model);
        if (!added.isEmpty()) {
            AttributeDescription a{added, AttributeType(type), optional};
            a.defaultValue = defaultValue;
            entity.attributes.append(a);
        }
        if (!removed.isEmpty())
            removeAttribute(entity, removed);
        // The value existing rows should hold in the new column, encoded as readAll encodes it.
        // For the optional note the default is an invalid QVariant, so the expected value is
        // whatever encode returns for that.
        const QVariant storedDefault = added.isEmpty() ? QVariant() : ColumnCodec::encode(entity.attributes.last(), defaultValue);

        // Capture starts here, so the carry-over line comes from the open below. For example,
        // removing summary should log "left unread TaskData.summary".
        LogCapture::Scope log;
        {
            auto store = open(changed.schema(), m_path);
            QVERIFY2(log.contains(kCarriedOver + (added.isEmpty() ? QStringLiteral("left unread ") + model + QLatin1Char('.') + removed
                                                                  : QStringLiteral("added ") + model + QLatin1Char('.') + added)),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
            const Rows after = readAll(*store);
            QCOMPARE(after.keys(), before.keys());
            for (auto e = before.begin(); e != before.end(); ++e) {
                QCOMPARE(after[e.key()].keys(), e->keys());
                for (auto row = e->begin(); row != e->end(); ++row) {
                    QVariantMap expected = *row;
                    // Only the changed model's rows differ: the removed key goes and the added key
                    // holds its default. Every other model must match exactly.
                    if (e.key() == model) {
                        expected.remove(removed);
                        if (!added.isEmpty())
                            expected.insert(added, storedDefault);
                    }
                    QCOMPARE(after[e.key()][row.key()], expected);
                }
            }

            // Written under the changed model: an existing row and a new one.
            ModelContext ctx(store.get());
            const QList<PersistentModel *> rows = ctx.fetch(FetchDescriptor{model, {}, {}, 0, false});
            auto *first = static_cast<AnyRow *>(rows.first());
            // Built from the changed description, so the new row has the added column and lacks
            // the removed one.
            auto *fresh = new AnyRow(&entity);
            for (const AttributeDescription &a : std::as_const(entity.attributes))
                fresh->set(a.name, a.unique ? QVariant(QUuid::createUuid()) : first->valueForKey(a.name));
            if (!added.isEmpty())
                first->set(added, entity.attributes.last().type == AttributeType::Date ? QVariant(QDateTime(QDate(2026, 5, 6), QTime(7, 8), Qt::UTC)) : QVariant(QStringLiteral("42")));
            ctx.insert(fresh);
            ctx.save();
        }
        // Counts after this point cover only the opens below.
        log.clear();
        const Rows again = readAll(changed.schema(), m_path);
        // Nothing is carried over when the same changed models open the store again.
        QCOMPARE(log.count(kCarriedOver), 0); // the store says which models it holds now
        // One more row than before: the row inserted under the changed models.
        QCOMPARE(again[model].size(), before[model].size() + 1);

        // Back under today's models: whatever was removed comes back with every stored value.
        const Rows back = readAll(today.schema(), m_path);
        // Going back to today's models is exactly one more carry-over.
        QCOMPARE(log.count(kCarriedOver), 1);
        QCOMPARE(back[model].size(), before[model].size() + 1);
        for (auto e = before.begin(); e != before.end(); ++e)
            for (auto row = e->begin(); row != e->end(); ++row)
                QCOMPARE(back[e.key()][row.key()], *row);
        if (!removed.isEmpty())
            QVERIFY(!back[model].last().value(removed).isValid() || back[model].last().value(removed).isNull());
    }

    // A later build with one more model, linked to models the store holds, and one more
    // attribute: the store gets the new model's tables and keeps every row of every table, and
    // the new model's rows are written and read like any other's. This build then refuses
    // that store without writing to it, and the later build still finds everything there.
    void addedModelKeepsEveryRow()
    {
        const Models today;
        const Rows before = readAll(today.schema(), m_path);
        QCOMPARE(before.value(QStringLiteral("TaskData")).size(), 3);

        Models later;
        EntityDescription note;
        note.name = QStringLiteral("NoteData");
        note.attributes.append({QStringLiteral("id"), AttributeType::Uuid, false, true});
        note.attributes.append({QStringLiteral("text"), AttributeType::Text});
        // The new model's relationships have no inverse, so TaskData's own relationships stay as
        // they were and the change can be carried over. Compare the refused case below, which adds
        // an inverse to TaskData.
        note.relationships.append({QStringLiteral("task"), QStringLiteral("TaskData"), false, DeleteRule::Nullify, QString()});
        note.relationships.append({QStringLiteral("apps"), QStringLiteral("AppStoreData"), true, DeleteRule::Nullify, QString()});
        later.add(note);
        AttributeDescription pinned{QStringLiteral("pinned"), AttributeType::Bool};
        // Existing tasks take this default, which is why the expected rows get pinned encoded from
        // false.
        pinned.defaultValue = false;
        later.entity(QStringLiteral("TaskData")).attributes.append(pinned);
        const EntityDescription &notes = later.entity(QStringLiteral("NoteData"));

        LogCapture::Scope log;
        qint64 task = 0;
        {
            auto store = open(later.schema(), m_path);
            QVERIFY2(log.contains(kCarriedOver + QStringLiteral("added the model NoteData; added TaskData.pinned")),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
            Rows after = readAll(*store);
            // take both removes the new model from the snapshot and checks that it exists with no
            // rows. What is left must equal the old snapshot plus pinned.
            QVERIFY(after.take(QStringLiteral("NoteData")).isEmpty());
            Rows expected = before;
            for (QVariantMap &row : expected[QStringLiteral("TaskData")])
                row.insert(QStringLiteral("pinned"), ColumnCodec::encode(pinned, false));
            QCOMPARE(after, expected);

            ModelContext ctx(store.get());
            PersistentModel *first = ctx.fetch(FetchDescriptor{QStringLiteral("TaskData"), {}, {}, 0, false}).first();
            // The task's row key is kept to check the link once the store has been reopened.
            task = first->persistentModelID().rowId;
            auto *row = new AnyRow(&notes);
            row->set(QStringLiteral("id"), QUuid::createUuid());
            row->set(QStringLiteral("text"), QStringLiteral("Book the train"));
            row->link(QStringLiteral("task"), {first});
            row->link(QStringLiteral("apps"), ctx.fetch(FetchDescriptor{QStringLiteral("AppStoreData"), {}, {}, 0, false}));
            ctx.insert(row);
            ctx.save();
        }
        log.clear();
        const Rows withNote = readAll(later.schema(), m_path);
        QCOMPARE(log.count(kCarriedOver), 0);
        QCOMPARE(withNote[QStringLiteral("NoteData")].size(), 1);
        const QVariantMap saved = withNote[QStringLiteral("NoteData")].first();
        QCOMPARE(saved.value(QStringLiteral("text")), QVariant(QStringLiteral("Book the train")));
        // A to-one link reads back as a one-element list holding the linked row key.
        QCOMPARE(saved.value(QStringLiteral("task")), QVariant(QVariantList{task}));
        QCOMPARE(saved.value(QStringLiteral("apps")).toList().size(), before[QStringLiteral("AppStoreData")].size());

        // This build, older than the store: refused as it stands, nothing written.
        try {
            // The temporary container would close the store at once; the open is expected to throw
            // instead.
            open(today.schema(), m_path);
            QFAIL("the store was opened");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Kind::SchemaMismatch);
            QCOMPARE(e.localizedDescription(), QStringLiteral("The store's models differ from those of schema version 1.0.0: "
                                                              "the store holds the model NoteData, which this version does not have."));
        }
        // The refusal wrote nothing: the later build still reads exactly what it saved.
        QCOMPARE(readAll(later.schema(), m_path), withNote);
        QCOMPARE(log.count(kCarriedOver), 0);
    }

    // A column left unread by an earlier build and added again as another kind of value holds
    // values of that other kind: every row starts at the default instead.
    void attributeAddedAgainAsAnotherKindStartsAtItsDefault()
    {
        // The first open leaves the progress column unread. The second declares progress again as
        // Text with a default, and the old values of the other kind must not show through.
        Models without;
        removeAttribute(without.entity(QStringLiteral("TaskData")), QStringLiteral("progress"));
        // Only the open matters here; the rows read are discarded.
        readAll(without.schema(), m_path);

        Models asText;
        // A reference into the copy's attribute list. It stays valid because nothing is added to
        // that list before it is used.
        AttributeDescription &progress = asText.entity(QStringLiteral("TaskData")).attributes[asText.entity(QStringLiteral("TaskData")).attributeIndex(QStringLiteral("progress"))];
        progress.type = AttributeType::Text;
        progress.defaultValue = QStringLiteral("unknown");
        const Rows rows = readAll(asText.schema(), m_path);
        QCOMPARE(rows[QStringLiteral("TaskData")].size(), 3);
        for (const QVariantMap &row : rows[QStringLiteral("TaskData")])
            QCOMPARE(row.value(QStringLiteral("progress")), QVariant(QStringLiteral("unknown")));
    }

    // A store that cannot be written just now (another program holds it) is not a store of
    // other models: the failure is no reason to offer deleting it, and a later start carries
    // it over.
    void storeThatCannotBeWrittenIsNotRefusedAsForeign()
    {
        const Models today;
        const Rows before = readAll(today.schema(), m_path); // now in its write-ahead journal mode
        Models changed;
        changed.entity(QStringLiteral("TaskData")).attributes.append({QStringLiteral("note"), AttributeType::Text, true});
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QSqlQuery hold(db);
            // BEGIN IMMEDIATE takes SQLite's write lock on this other connection. The open with a
            // 50 ms busy timeout then cannot write the carry-over, and must report OpenFailed
            // rather than SchemaMismatch.
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            try {
                open(changed.schema(), m_path, 50);
                QFAIL("the store was opened");
            } catch (const StoreError &e) {
                QCOMPARE(e.kind(), StoreError::Kind::OpenFailed);
            }
            // Rolling back releases the lock without changing the store.
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            hold.finish();
            db.close();
        }
        // Removed only after the block has destroyed every handle to the connection.
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // With the lock gone, this open carries the change over and keeps every task.
        const Rows after = readAll(changed.schema(), m_path);
        QCOMPARE(after[QStringLiteral("TaskData")].size(), before[QStringLiteral("TaskData")].size());
    }

    void changeThatCannotBeCarriedOverIsRefusedAndTheStoreKept_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("attribute type changed") << QStringLiteral("type") << QStringLiteral("the attribute TaskData.progress has changed its type or options.");
        // Making an existing attribute unique counts as a change of its options.
        QTest::newRow("attribute made unique") << QStringLiteral("unique") << QStringLiteral("the attribute TaskData.title has changed its type or options.");
        QTest::newRow("new unique attribute") << QStringLiteral("new unique") << QStringLiteral("the new attribute TaskData.code is unique.");
        QTest::newRow("new required attribute without a default") << QStringLiteral("new required") << QStringLiteral("the new attribute TaskData.rank is required and has no default value.");
        QTest::newRow("relationship changed") << QStringLiteral("relationship") << QStringLiteral("the relationships of TaskData have changed.");
        // After the rename the store still holds the table TranscriptData, and that extra model is
        // what the message names.
        QTest::newRow("model renamed") << QStringLiteral("renamed") << QStringLiteral("the store holds the model TranscriptData, which this version does not have.");
        // Here TaskData gains an inverse relationship, which counts as a change to its
        // relationships. In addedModelKeepsEveryRow the new model's links had no inverse, so
        // TaskData did not change.
        QTest::newRow("relationship to an added model") << QStringLiteral("model added") << QStringLiteral("the relationships of TaskData have changed.");
    }
    void changeThatCannotBeCarriedOverIsRefusedAndTheStoreKept()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        const Models today;
        const Rows before = readAll(today.schema(), m_path);

        Models changed;
        EntityDescription &task = changed.entity(QStringLiteral("TaskData"));
        if (change == QLatin1String("type")) {
            task.attributes[task.attributeIndex(QStringLiteral("progress"))].type = AttributeType::Text;
        } else if (change == QLatin1String("unique")) {
            task.attributes[task.attributeIndex(QStringLiteral("title"))].unique = true;
        } else if (change == QLatin1String("new unique")) {
            task.attributes.append({QStringLiteral("code"), AttributeType::Uuid, true, true});
        } else if (change == QLatin1String("new required")) {
            task.attributes.append({QStringLiteral("rank"), AttributeType::Integer, false, false});
        } else if (change == QLatin1String("relationship")) {
            // Changing only the delete rule is enough to change the relationships.
            task.relationships[task.relationshipIndex(QStringLiteral("transcript"))].deleteRule = DeleteRule::Nullify;
        } else if (change == QLatin1String("renamed")) {
            changed.entity(QStringLiteral("TranscriptData")).name = QStringLiteral("Transcript");
            // The destination follows the rename so the changed schema stays consistent, and the
            // refusal comes from the stored model name alone.
            task.relationships[task.relationshipIndex(QStringLiteral("transcript"))].destination = QStringLiteral("Transcript");
        } else {
            EntityDescription note;
            note.name = QStringLiteral("NoteData");
            note.attributes.append({QStringLiteral("text"), AttributeType::Text, true});
            note.relationships.append({QStringLiteral("task"), QStringLiteral("TaskData"), false, DeleteRule::Nullify, QStringLiteral("notes")});
            changed.add(note);
            task.relationships.append({QStringLiteral("notes"), QStringLiteral("NoteData"), true, DeleteRule::Cascade, QStringLiteral("task")});
        }

        try {
            open(changed.schema(), m_path);
            QFAIL("the store was opened");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Kind::SchemaMismatch);
            QCOMPARE(e.localizedDescription(), QStringLiteral("The store's models differ from those of schema version 1.0.0: ") + reason);
        }
        // After a refusal the store reads exactly as before under today's models.
        QCOMPARE(readAll(today.schema(), m_path), before);
    }

private:
    // One temporary folder holds every test's store; init gives each run its own file in it.
    QTemporaryDir m_dir;
    QString m_path;
};

TAVO_TEST_MAIN(StoreMigrationTest)
#include "tst_storemigration.moc"
