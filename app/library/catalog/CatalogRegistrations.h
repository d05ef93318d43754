#pragma once
// The catalogue's rows of the service registry: its cache, the guide operation the content
// repository asks of the guide pipeline, the content repository over the source clients, and its
// use cases. All lazy; the guide service and the guide pipeline are taken when registered.

#include "app/core/ServiceLocator.h"
#include "app/library/catalog/ContentRepository.h"

namespace brevlin {

// The account checks stay where the account form reaches them; the repository hands them on.
struct CatalogueOptions {
    decltype(ContentRepository::Services::resolveEndpoint) resolveEndpoint;
    decltype(ContentRepository::Services::accountServerInfo) accountServerInfo;
};

// Needs BoxStorageService, XtreamClientRegistry, StalkerPortalClient, PlaylistSource and
// AppLogger in the registry when the services are built.
void registerCatalogueServices(ServiceLocator &registry, CatalogueOptions options);

}  // namespace brevlin
