/*
 * Models one app-store entry as a persistent object whose fields are stored by attribute index in
 * the PersistentModel base. Each getter reads the stored QVariant and converts it, each setter
 * stores one, and attributeDidChange turns a changed index into that field's notify signal.
 * Optional text fields are kept as an invalid QVariant when absent, so "unset" and "empty" stay
 * distinct. staticEntityDescription tells the store each field's name and type and how to make a
 * blank object. The static helpers derive the store's entries from catalog apps: a category chosen
 * by name, a slug derived from the app name, and a rating for entries the catalog does not
 * feature.
 */
#include "model/AppStoreData.h"
#include "Platform/Scheduler.h"

#include <QRandomGenerator>

// Used by the description's factory. It stores explicit zero and false for the featured weight and
// the four status flags so these attributes hold real values; all other fields stay unset until
// the store fills them.
AppStoreData::AppStoreData()
{
    setFeaturedWeight(0);
    setMcpInstalled(false);
    setMcpConnected(false);
    setIsAuthenticated(false);
    setIsVerifyingAuth(false);
}

// Sets every field through its setter, so each one also goes through attributeDidChange.
AppStoreData::AppStoreData(const QUuid &id, const std::optional<QString> &pipedreamId, const QString &name, const QString &developer,
                           const QString &appDescription, const QString &iconName, const std::optional<QString> &iconURL, const QString &price,
                           double rating, AppCategory category, bool isInstalled, bool isUpdatable, const QDateTime &createdAt,
                           qint64 featuredWeight, const std::optional<QString> &authType, bool mcpInstalled, bool mcpConnected,
                           bool isAuthenticated, bool isVerifyingAuth, const std::optional<QString> &appSlug)
{
    setId(id);
    setPipedreamId(pipedreamId);
    setName(name);
    setDeveloper(developer);
    setAppDescription(appDescription);
    setIconName(iconName);
    setIconURL(iconURL);
    setPrice(price);
    setRating(rating);
    // The category is persisted as its raw text (declared Text in the description), not as the
    // enum value.
    setCategory(rawValue(category));
    setIsInstalled(isInstalled);
    setIsUpdatable(isUpdatable);
    setCreatedAt(createdAt);
    setFeaturedWeight(featuredWeight);
    setAuthType(authType);
    setMcpInstalled(mcpInstalled);
    setMcpConnected(mcpConnected);
    setIsAuthenticated(isAuthenticated);
    setIsVerifyingAuth(isVerifyingAuth);
    setAppSlug(appSlug);
}

const EntityDescription &AppStoreData::staticEntityDescription()
{
    // Built once on first call, as a function-local static. In each entry the third flag is true
    // exactly for the four fields whose accessors use std::optional, and the fourth flag is set
    // only for id.
    static const EntityDescription description = [] {
        EntityDescription e;
        e.name = QStringLiteral("AppStoreData");
        e.attributes.append({QStringLiteral("id"), AttributeType::Uuid, false, true});
        e.attributes.append({QStringLiteral("pipedreamId"), AttributeType::Text, true, false});
        e.attributes.append({QStringLiteral("name"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("developer"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("appDescription"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("iconName"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("iconURL"), AttributeType::Text, true, false});
        e.attributes.append({QStringLiteral("price"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("rating"), AttributeType::Double, false, false});
        e.attributes.append({QStringLiteral("category"), AttributeType::Text, false, false});
        e.attributes.append({QStringLiteral("isInstalled"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("isUpdatable"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("createdAt"), AttributeType::Date, false, false});
        e.attributes.append({QStringLiteral("featuredWeight"), AttributeType::Integer, false, false});
        e.attributes.append({QStringLiteral("authType"), AttributeType::Text, true, false});
        e.attributes.append({QStringLiteral("mcpInstalled"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("mcpConnected"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("isAuthenticated"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("isVerifyingAuth"), AttributeType::Bool, false, false});
        e.attributes.append({QStringLiteral("appSlug"), AttributeType::Text, true, false});
        // Gives the store a way to make a blank object through the private default constructor,
        // which it then fills with saved values.
        e.factory = [] { return static_cast<PersistentModel *>(new AppStoreData); };
        return e;
    }();
    return description;
}

QUuid AppStoreData::id() const
{
    const QVariant v = attribute(AttributeId);
    return v.toUuid();
}

void AppStoreData::setId(const QUuid &value)
{
    setAttribute(AttributeId, value);
}

std::optional<QString> AppStoreData::pipedreamId() const
{
    const QVariant v = attribute(AttributePipedreamId);
    // Only an unset attribute reads as nullopt; an empty string that was set reads back as a
    // present empty string.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void AppStoreData::setPipedreamId(const std::optional<QString> &value)
{
    // nullopt is stored as an invalid QVariant, which is what the getter checks to report absence.
    setAttribute(AttributePipedreamId, value ? QVariant(*value) : QVariant());
}

QString AppStoreData::name() const
{
    const QVariant v = attribute(AttributeName);
    return v.toString();
}

void AppStoreData::setName(const QString &value)
{
    setAttribute(AttributeName, value);
}

QString AppStoreData::developer() const
{
    const QVariant v = attribute(AttributeDeveloper);
    return v.toString();
}

void AppStoreData::setDeveloper(const QString &value)
{
    setAttribute(AttributeDeveloper, value);
}

QString AppStoreData::appDescription() const
{
    const QVariant v = attribute(AttributeAppDescription);
    return v.toString();
}

void AppStoreData::setAppDescription(const QString &value)
{
    setAttribute(AttributeAppDescription, value);
}

QString AppStoreData::iconName() const
{
    const QVariant v = attribute(AttributeIconName);
    return v.toString();
}

void AppStoreData::setIconName(const QString &value)
{
    setAttribute(AttributeIconName, value);
}

std::optional<QString> AppStoreData::iconURL() const
{
    const QVariant v = attribute(AttributeIconURL);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void AppStoreData::setIconURL(const std::optional<QString> &value)
{
    setAttribute(AttributeIconURL, value ? QVariant(*value) : QVariant());
}

QString AppStoreData::price() const
{
    const QVariant v = attribute(AttributePrice);
    return v.toString();
}

void AppStoreData::setPrice(const QString &value)
{
    setAttribute(AttributePrice, value);
}

double AppStoreData::rating() const
{
    const QVariant v = attribute(AttributeRating);
    // An unset rating converts to 0.0.
    return v.toDouble();
}

void AppStoreData::setRating(double value)
{
    setAttribute(AttributeRating, value);
}

QString AppStoreData::category() const
{
    const QVariant v = attribute(AttributeCategory);
    return v.toString();
}

void AppStoreData::setCategory(const QString &value)
{
    setAttribute(AttributeCategory, value);
}

bool AppStoreData::isInstalled() const
{
    const QVariant v = attribute(AttributeIsInstalled);
    return v.toBool();
}

void AppStoreData::setIsInstalled(bool value)
{
    setAttribute(AttributeIsInstalled, value);
}

bool AppStoreData::isUpdatable() const
{
    const QVariant v = attribute(AttributeIsUpdatable);
    return v.toBool();
}

void AppStoreData::setIsUpdatable(bool value)
{
    setAttribute(AttributeIsUpdatable, value);
}

QDateTime AppStoreData::createdAt() const
{
    const QVariant v = attribute(AttributeCreatedAt);
    return v.toDateTime();
}

void AppStoreData::setCreatedAt(const QDateTime &value)
{
    setAttribute(AttributeCreatedAt, value);
}

qint64 AppStoreData::featuredWeight() const
{
    const QVariant v = attribute(AttributeFeaturedWeight);
    // An unset weight converts to 0, although both constructors store one.
    return v.toLongLong();
}

void AppStoreData::setFeaturedWeight(qint64 value)
{
    setAttribute(AttributeFeaturedWeight, value);
}

std::optional<QString> AppStoreData::authType() const
{
    const QVariant v = attribute(AttributeAuthType);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void AppStoreData::setAuthType(const std::optional<QString> &value)
{
    setAttribute(AttributeAuthType, value ? QVariant(*value) : QVariant());
}

bool AppStoreData::mcpInstalled() const
{
    const QVariant v = attribute(AttributeMcpInstalled);
    return v.toBool();
}

void AppStoreData::setMcpInstalled(bool value)
{
    setAttribute(AttributeMcpInstalled, value);
}

bool AppStoreData::mcpConnected() const
{
    const QVariant v = attribute(AttributeMcpConnected);
    return v.toBool();
}

void AppStoreData::setMcpConnected(bool value)
{
    setAttribute(AttributeMcpConnected, value);
}

bool AppStoreData::isAuthenticated() const
{
    const QVariant v = attribute(AttributeIsAuthenticated);
    return v.toBool();
}

void AppStoreData::setIsAuthenticated(bool value)
{
    setAttribute(AttributeIsAuthenticated, value);
}

bool AppStoreData::isVerifyingAuth() const
{
    const QVariant v = attribute(AttributeIsVerifyingAuth);
    return v.toBool();
}

void AppStoreData::setIsVerifyingAuth(bool value)
{
    setAttribute(AttributeIsVerifyingAuth, value);
}

std::optional<QString> AppStoreData::appSlug() const
{
    const QVariant v = attribute(AttributeAppSlug);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void AppStoreData::setAppSlug(const std::optional<QString> &value)
{
    setAttribute(AttributeAppSlug, value ? QVariant(*value) : QVariant());
}

void AppStoreData::attributeDidChange(int index)
{
    // Each attribute index emits only its own notify signal; an index not listed here emits
    // nothing.
    switch (index) {
    case AttributeId: Q_EMIT idChanged(); break;
    case AttributePipedreamId: Q_EMIT pipedreamIdChanged(); break;
    case AttributeName: Q_EMIT nameChanged(); break;
    case AttributeDeveloper: Q_EMIT developerChanged(); break;
    case AttributeAppDescription: Q_EMIT appDescriptionChanged(); break;
    case AttributeIconName: Q_EMIT iconNameChanged(); break;
    case AttributeIconURL: Q_EMIT iconURLChanged(); break;
    case AttributePrice: Q_EMIT priceChanged(); break;
    case AttributeRating: Q_EMIT ratingChanged(); break;
    case AttributeCategory: Q_EMIT categoryChanged(); break;
    case AttributeIsInstalled: Q_EMIT isInstalledChanged(); break;
    case AttributeIsUpdatable: Q_EMIT isUpdatableChanged(); break;
    case AttributeCreatedAt: Q_EMIT createdAtChanged(); break;
    case AttributeFeaturedWeight: Q_EMIT featuredWeightChanged(); break;
    case AttributeAuthType: Q_EMIT authTypeChanged(); break;
    case AttributeMcpInstalled: Q_EMIT mcpInstalledChanged(); break;
    case AttributeMcpConnected: Q_EMIT mcpConnectedChanged(); break;
    case AttributeIsAuthenticated: Q_EMIT isAuthenticatedChanged(); break;
    case AttributeIsVerifyingAuth: Q_EMIT isVerifyingAuthChanged(); break;
    case AttributeAppSlug: Q_EMIT appSlugChanged(); break;
    }
}

// Rejects the values that, used as a path segment, would be empty or would name the current or
// parent directory.
bool AppStoreData::isUsableSlug(const QString &slug)
{
    return !slug.isEmpty() && slug != QLatin1String(".") && slug != QLatin1String("..");
}

QString AppStoreData::resolvedSlug() const
{
    // A stored slug wins even when it is empty; the slug is derived from the name only when none
    // is set.
    if (const auto slug = appSlug())
        return *slug;
    // Derivation: lowercase the name, turn spaces and hyphens into underscores, then keep only
    // underscores, letters, digits and combining marks. For example, "Google Sheets - Beta!"
    // becomes "google_sheets___beta". A name made only of punctuation yields an empty slug.
    QString lowered = name().toLower();
    lowered.replace(QLatin1Char(' '), QLatin1Char('_'));
    lowered.replace(QLatin1Char('-'), QLatin1Char('_'));
    QString out;
    out.reserve(lowered.size());
    for (int i = 0; i < lowered.size(); ++i) {
        // A surrogate pair is combined into one code point so a character outside the BMP is
        // classified as a whole. A high surrogate in the last position is tested on its own.
        const char32_t c = lowered.at(i).isHighSurrogate() && i + 1 < lowered.size() ? QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1)) : lowered.at(i).unicode();
        // A width of 2 makes mid copy both halves of a pair, and the step below skips the low
        // surrogate so it is not tested again.
        const int width = c > 0xFFFF ? 2 : 1;
        if (c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c))
            out += lowered.mid(i, width);
        i += width - 1;
    }
    return out;
}

AppCategory AppStoreData::categoryForCatalogName(const QString &catalogCategory)
{
    // Matching ignores case. "ai" and "artificial intelligence" are aliases checked first;
    // otherwise each category's raw value is compared in lowercase, and a name that matches none
    // maps to Productivity.
    const QString key = catalogCategory.toLower();
    if (key == QLatin1String("ai") || key == QLatin1String("artificial intelligence"))
        return AppCategory::ArtificialIntelligence;
    for (AppCategory c : allAppCategories())
        if (rawValue(c).toLower() == key)
            return c;
    return AppCategory::Productivity;
}

AppStoreData *AppStoreData::fromCatalogApp(const PipedreamApp &app)
{
    // Only the first catalog category counts. An app with no categories passes an empty name to
    // the lookup.
    const AppCategory category = categoryForCatalogName(app.categories.isEmpty() ? QString() : app.categories.first());
    const QStringList words = app.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The developer is the first word of the name, e.g. "Google" for "Google Sheets", or "Unknown"
    // when the name has no words.
    const QString developer = words.isEmpty() ? QStringLiteral("Unknown") : words.first();
    // Featured apps (weight above 0) get 4.5. Others get a random rating in [3.5, 4.9), since
    // generateDouble is in [0, 1) and is scaled by 1.4; a draw of 0.5 gives 4.2.
    const double rating = app.featuredWeight > 0 ? 4.5 : 3.5 + QRandomGenerator::global()->generateDouble() * 1.4;
    const QString description = app.description.isEmpty() ? QStringLiteral("Integration available via Pipedream") : app.description;
    // The catalog's nameSlug serves as both the icon name and the stored slug, so resolvedSlug
    // returns it directly. A new entry starts free, not installed, not connected and not
    // authenticated, with its creation time taken from the scheduler's clock.
    return new AppStoreData(QUuid::createUuid(), app.id, app.name, developer, description, app.nameSlug, app.imgSrc, QStringLiteral("Free"),
                            rating, category, false, false, Scheduler::instance().now(), app.featuredWeight, app.authType,
                            false, false, false, false, app.nameSlug);
}
