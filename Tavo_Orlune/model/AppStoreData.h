/*
 * Describes one stored app of the integration store as a PersistentModel: every column is a Qt
 * property with a getter, a setter and a change signal. The Attribute enum names those columns in
 * the same order as the property list. Every instance answers the one description from
 * staticEntityDescription. New rows come from the full constructor or from fromCatalogApp, because
 * the default constructor is private. The slug helpers derive and check the key the app goes by at
 * the integration platform, and the catalog helpers build a row from a PipedreamApp.
 */
#pragma once
#include "Platform/Store/PersistentModel.h"
#include "model/AppCategory.h"
#include "model/PipedreamApp.h"

#include <QDateTime>
#include <QUuid>
#include <optional>


// One app of the integration store: the catalog entry as the store shows it, with the
// user's install and connection state for it.
class AppStoreData : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(std::optional<QString> pipedreamId READ pipedreamId WRITE setPipedreamId NOTIFY pipedreamIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString developer READ developer WRITE setDeveloper NOTIFY developerChanged)
    Q_PROPERTY(QString appDescription READ appDescription WRITE setAppDescription NOTIFY appDescriptionChanged)
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY iconNameChanged)
    Q_PROPERTY(std::optional<QString> iconURL READ iconURL WRITE setIconURL NOTIFY iconURLChanged)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY priceChanged)
    Q_PROPERTY(double rating READ rating WRITE setRating NOTIFY ratingChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool isInstalled READ isInstalled WRITE setIsInstalled NOTIFY isInstalledChanged)
    Q_PROPERTY(bool isUpdatable READ isUpdatable WRITE setIsUpdatable NOTIFY isUpdatableChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(qint64 featuredWeight READ featuredWeight WRITE setFeaturedWeight NOTIFY featuredWeightChanged)
    Q_PROPERTY(std::optional<QString> authType READ authType WRITE setAuthType NOTIFY authTypeChanged)
    Q_PROPERTY(bool mcpInstalled READ mcpInstalled WRITE setMcpInstalled NOTIFY mcpInstalledChanged)
    Q_PROPERTY(bool mcpConnected READ mcpConnected WRITE setMcpConnected NOTIFY mcpConnectedChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated WRITE setIsAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isVerifyingAuth READ isVerifyingAuth WRITE setIsVerifyingAuth NOTIFY isVerifyingAuthChanged)
    Q_PROPERTY(std::optional<QString> appSlug READ appSlug WRITE setAppSlug NOTIFY appSlugChanged)
public:
    // Twenty entries, one for each Q_PROPERTY above and in the same order, from AttributeId to
    // AttributeAppSlug.
    enum Attribute { AttributeId, AttributePipedreamId, AttributeName, AttributeDeveloper, AttributeAppDescription, AttributeIconName, AttributeIconURL, AttributePrice, AttributeRating, AttributeCategory, AttributeIsInstalled, AttributeIsUpdatable, AttributeCreatedAt, AttributeFeaturedWeight, AttributeAuthType, AttributeMcpInstalled, AttributeMcpConnected, AttributeIsAuthenticated, AttributeIsVerifyingAuth, AttributeAppSlug };
    Q_ENUM(Attribute)

    AppStoreData(const QUuid &id, const std::optional<QString> &pipedreamId, const QString &name, const QString &developer,
                 const QString &appDescription, const QString &iconName, const std::optional<QString> &iconURL, const QString &price,
                 double rating, AppCategory category, bool isInstalled, bool isUpdatable, const QDateTime &createdAt,
                 qint64 featuredWeight, const std::optional<QString> &authType, bool mcpInstalled, bool mcpConnected,
                 bool isAuthenticated, bool isVerifyingAuth, const std::optional<QString> &appSlug);

    // One description shared by every row of this class; the override below returns it, so a row's
    // entityDescription is always its class's.
    static const EntityDescription &staticEntityDescription();
    const EntityDescription &entityDescription() const override { return staticEntityDescription(); }

    QUuid id() const;
    void setId(const QUuid &value);
    // An empty optional and an empty string are different values, here and in the other
    // std::optional fields.
    std::optional<QString> pipedreamId() const;
    void setPipedreamId(const std::optional<QString> &value);
    // resolvedSlug has no property or signal of its own; it follows name and appSlug, so its
    // changes show only through nameChanged and appSlugChanged.
    QString name() const;
    void setName(const QString &value);
    QString developer() const;
    void setDeveloper(const QString &value);
    QString appDescription() const;
    void setAppDescription(const QString &value);
    QString iconName() const;
    void setIconName(const QString &value);
    std::optional<QString> iconURL() const;
    void setIconURL(const std::optional<QString> &value);
    QString price() const;
    void setPrice(const QString &value);
    double rating() const;
    void setRating(double value);
    // Read and written as text, while the constructor takes an AppCategory value.
    QString category() const;
    void setCategory(const QString &value);
    bool isInstalled() const;
    void setIsInstalled(bool value);
    bool isUpdatable() const;
    void setIsUpdatable(bool value);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime &value);
    qint64 featuredWeight() const;
    void setFeaturedWeight(qint64 value);
    std::optional<QString> authType() const;
    void setAuthType(const std::optional<QString> &value);
    bool mcpInstalled() const;
    void setMcpInstalled(bool value);
    bool mcpConnected() const;
    void setMcpConnected(bool value);
    bool isAuthenticated() const;
    void setIsAuthenticated(bool value);
    bool isVerifyingAuth() const;
    void setIsVerifyingAuth(bool value);
    // When set, even to an empty string, resolvedSlug returns this instead of the name-derived
    // key; with no appSlug, a name of "Task List-2" resolves to "task_list_2".
    std::optional<QString> appSlug() const;
    void setAppSlug(const std::optional<QString> &value);
    // The app's key at the integration platform: appSlug when present (even empty), else the
    // name lower-cased, spaces and hyphens made "_", and all but letters, marks, digits and "_" dropped.
    QString resolvedSlug() const;
    // Whether a platform slug may stand as a path segment of an address: not empty, not "."
    // or "..", which would take the address to another path of its host.
    static bool isUsableSlug(const QString &slug);
    // A new row for a catalog app: category from its first catalog category, developer from
    // the first word of its name, rating 4.5 when featured else drawn from [3.5, 4.9].
    static AppStoreData *fromCatalogApp(const PipedreamApp &app);
    static AppCategory categoryForCatalogName(const QString &catalogCategory);

Q_SIGNALS:
    // One signal per property, each named by that property's NOTIFY clause.
    void idChanged();
    void pipedreamIdChanged();
    void nameChanged();
    void developerChanged();
    void appDescriptionChanged();
    void iconNameChanged();
    void iconURLChanged();
    void priceChanged();
    void ratingChanged();
    void categoryChanged();
    void isInstalledChanged();
    void isUpdatableChanged();
    void createdAtChanged();
    void featuredWeightChanged();
    void authTypeChanged();
    void mcpInstalledChanged();
    void mcpConnectedChanged();
    void isAuthenticatedChanged();
    void isVerifyingAuthChanged();
    void appSlugChanged();

protected:
    // Base-class hook taking an attribute index; the Attribute enum gives those indexes their
    // names.
    void attributeDidChange(int index) override;

private:
    // Private, so code outside the class cannot default-construct a row and must pass every field
    // through the full constructor or fromCatalogApp.
    AppStoreData();
};
