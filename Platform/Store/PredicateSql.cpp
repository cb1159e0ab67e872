/*
 * Renders a predicate tree as an SQL condition on an entity's table, appending each bound value to
 * binds in placeholder order. And and Or nodes recurse down to single-key comparisons on an
 * attribute column or a to-one foreign-key column. Anything else goes through partial(), which
 * clears complete so the caller still tests rows against the full predicate in memory.
 */
#include "Platform/Store/PredicateSql.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/PersistentModel.h"

#include <functional>

std::optional<QString> PredicateSql::condition(const Predicate::Node &n, const EntityDescription &e, const QList<RelationshipStorage> &storage,
                                               QVariantList &binds, bool &complete)
{
    auto partial = [&complete]() -> std::optional<QString> { complete = false; return std::nullopt; };
    using Kind = Predicate::Node::Kind;
    switch (n.kind) {
    case Kind::Custom:
    case Kind::Not:
        return partial(); // evaluated in memory
    // Children SQL cannot express are dropped, which only loosens the condition. A child's binds
    // join binds only together with its text, so values stay aligned with placeholders.
    case Kind::And: {
        QStringList parts;
        for (const auto &c : n.children) {
            QVariantList childBinds;
            if (auto sql = condition(*c, e, storage, childBinds, complete)) {
                parts << QStringLiteral("(") + *sql + QStringLiteral(")");
                binds << childBinds;
            }
        }
        if (parts.isEmpty())
            return partial();
        return parts.join(QStringLiteral(" AND "));
    }
    // Dropping a child of an Or would lose rows, so one inexpressible child makes the whole Or
    // partial; the binds gathered so far sit in a local list and are discarded.
    case Kind::Or: {
        QStringList parts;
        QVariantList all;
        for (const auto &c : n.children) {
            QVariantList childBinds;
            auto sql = condition(*c, e, storage, childBinds, complete);
            if (!sql)
                return partial();
            parts << QStringLiteral("(") + *sql + QStringLiteral(")");
            all << childBinds;
        }
        binds << all;
        return parts.join(QStringLiteral(" OR "));
    }
    case Kind::Compare:
        break;
    }
    if (n.op == Predicate::Op::ContainsText)
        return partial();
    QString column;
    std::function<QVariant(const QVariant &)> enc;
    const int a = e.attributeIndex(n.key);
    if (a >= 0) {
        column = ColumnCodec::quoted(n.key);
        const AttributeDescription desc = e.attributes[a];
        if (desc.type == AttributeType::Transformable)
            return partial();
        // The value is normalized to the attribute's type before encoding, so it is encoded as the
        // attribute's own type.
        enc = [desc](const QVariant &v) { return ColumnCodec::encode(desc, PersistentModel::normalizedValue(desc, v)); };
    } else {
        const int r = e.relationshipIndex(n.key);
        if (r < 0 || e.relationships[r].toMany)
            return partial();
        column = ColumnCodec::quoted(storage[r].column);
        // A null or unsaved target binds -1 in place of a row id.
        enc = [](const QVariant &v) -> QVariant {
            auto *m = v.value<PersistentModel *>();
            return m && m->persistentModelID().rowId ? QVariant(m->persistentModelID().rowId) : QVariant(qint64(-1));
        };
    }
    const bool nullValue = !n.value.isValid();
    switch (n.op) {
    case Predicate::Op::Equal:
        if (nullValue)
            return column + QStringLiteral(" IS NULL");
        binds << enc(n.value);
        return column + QStringLiteral(" = ?");
    case Predicate::Op::NotEqual:
        if (nullValue)
            return column + QStringLiteral(" IS NOT NULL");
        binds << enc(n.value);
        // A plain <> skips rows whose column is NULL; the IS NULL branch keeps them.
        return QStringLiteral("%1 IS NULL OR %1 <> ?").arg(column);
    case Predicate::Op::Less:
    case Predicate::Op::LessOrEqual:
    case Predicate::Op::Greater:
    case Predicate::Op::GreaterOrEqual: {
        // An ordering against null renders as the constant 0, selecting no rows.
        if (nullValue)
            return QStringLiteral("0");
        static const char *ops[] = {"<", "<=", ">", ">="};
        // Relies on the enum order: GreaterOrEqual (5) minus Less (2) is 3, which picks ">=".
        const int i = int(n.op) - int(Predicate::Op::Less);
        binds << enc(n.value);
        return column + QLatin1Char(' ') + QLatin1String(ops[i]) + QStringLiteral(" ?");
    }
    case Predicate::Op::In: {
        const QVariantList values = n.value.toList();
        if (values.isEmpty())
            return QStringLiteral("0");
        QStringList marks;
        for (const QVariant &v : values) {
            // One placeholder per value: two values give "col IN (?, ?)" with two binds.
            marks << QStringLiteral("?");
            binds << enc(v);
        }
        return column + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case Predicate::Op::ContainsText:
        break;
    }
    return partial();
}
