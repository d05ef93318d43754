#pragma once
// The page controller of "category-visibility": loads the visibility state when the page starts
// and shows the selected type's categories with their switches. What it shows follows the
// application's one CategoryVisibilityController, which the browse and search screens read too.
#include "app/collections/CategoryVisibilityController.h"
#include "app/frame/router/ScreenController.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class CategoryVisibilityPageController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)  // "loading", "ready" or "error"
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString selectedType READ selectedType NOTIFY changed)
    // The content types the account's source has, one tab each, in order.
    Q_PROPERTY(QStringList types READ types NOTIFY changed)
    // The selected type's categories in list order: {"id", "name", "visible"}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    CategoryVisibilityPageController(std::shared_ptr<CategoryVisibilityController> visibility,
                                     std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);

    void onStart() override;

    QString phase() const;
    QString errorText() const { return m_visibility->errorMessage(); }
    QString selectedType() const { return m_visibility->selectedType(); }
    QStringList types() const { return m_visibility->types(); }
    QVariantList rows() const { return m_visibility->categories(); }

    Q_INVOKABLE void selectType(const QString &type) { m_visibility->selectType(type); }
    Q_INVOKABLE void setVisible(const QString &categoryId, bool visible);
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    std::shared_ptr<CategoryVisibilityController> m_visibility;
};

}  // namespace brevlin
