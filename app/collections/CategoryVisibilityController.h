#pragma once
// The state holder of the selected account's category visibility: which categories of the
// account's catalogue are hidden, per content type. One for the application; the browse and
// search screens test every category with isCategoryVisible, the category page switches them.
//
// A change shows at once and is rolled back on screen when the store refuses it. Answers for an
// account that is no longer selected are dropped. UI thread only.

#include "app/collections/AccountSelection.h"
#include "app/collections/CollectionControllers.h"
#include "app/records/CollectionStates.h"
#include "app/records/ContentRecords.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// The three cached category lists of an account.
using CachedCategoriesLoader = std::function<QCoro::Task<Result<CatalogCategories>>(AccountCredentials)>;

class CategoryVisibilityController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided at the application root")
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString selectedType READ selectedType NOTIFY stateChanged)
    // The content types offered as tabs ("movie", "series", "live"), in order.
    Q_PROPERTY(QStringList types READ types NOTIFY stateChanged)
    // The categories of the selected type as {id, name, visible} maps, in list order.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY stateChanged)
public:
    static inline const QString kTag = QStringLiteral("CategoryVisibilityController");

    struct Services {
        std::shared_ptr<UseCase<std::optional<AccountIdParams>, std::vector<CategoryVisibilityEntry>>> load;
        std::shared_ptr<UseCase<std::optional<CategoryVisibilitySaveParams>, CategoryVisibilityEntry>> save;
        CachedCategoriesLoader cachedCategories;
        std::shared_ptr<const AppLogger> logger;
        AnalyticsEvent analytics;
        std::shared_ptr<AccountSelection> account;
    };

    explicit CategoryVisibilityController(Services services, QObject *parent = nullptr);

    const CategoryVisibilityStatus &state() const { return m_state; }
    QCoro::Task<void> load();
    QCoro::Task<void> setVisibility(QString categoryId, StreamType contentType, bool visible);
    void close() { m_closed = true; }

    bool isLoaded() const { return std::holds_alternative<CategoryVisibilityState>(m_state); }
    bool isLoading() const;
    QString errorMessage() const;
    QString selectedType() const;
    QStringList types() const;
    QVariantList categories() const;

    Q_INVOKABLE bool isVisible(const QString &contentType, const QString &categoryId) const {
        return isCategoryVisible(m_state, streamTypeByName(contentType), categoryId);
    }
    Q_INVOKABLE void startLoad() { load(); }
    Q_INVOKABLE void selectType(const QString &contentType);
    Q_INVOKABLE void setVisible(const QString &categoryId, const QString &contentType, bool visible) {
        setVisibility(categoryId, streamTypeByName(contentType), visible);
    }
    Q_INVOKABLE void reset();

signals:
    void stateChanged();

private:
    void safeEmit(CategoryVisibilityStatus next);
    QCoro::Task<void> loadFor(QString accountId);

    Services m_s;
    CategoryVisibilityStatus m_state;
    bool m_closed = false;
};

}  // namespace brevlin
