/*
 * Wires the support pages into the app: one function registers factories for the data source,
 * repository, use cases and inbox, the other binds three routes to a QML page and a factory for
 * its controller. The services must be registered before a bound page is made, because
 * pageServices resolves them then; AppLogger is resolved too but not registered here. The
 * factories hold the locator by reference, so it must outlive them.
 */
#include "app/collections/support/SupportRegistrations.h"

#include "app/collections/support/SupportPages.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

namespace brevlin {

namespace {

// The compiler does not check these paths; they must match the resource paths of the QML module,
// or the page fails only when it is opened.
const QUrl kTicketsPage(QStringLiteral("qrc:/qt/qml/Brevlin/Support/qml/SupportTicketsPage.qml"));
const QUrl kThreadPage(QStringLiteral("qrc:/qt/qml/Brevlin/Support/qml/SupportThreadPage.qml"));
const QUrl kCreatePage(QStringLiteral("qrc:/qt/qml/Brevlin/Support/qml/SupportTicketCreatePage.qml"));

// Fits use cases built from exactly a repository and a logger; one that needs more must be
// registered separately. U cannot be deduced, so callers name it.
template <typename U>
void registerSupportUseCase(ServiceLocator &r) {
    r.registerLazy<U>([&r] { return std::make_shared<U>(r.resolve<SupportRepository>(), r.resolve<AppLogger>()); });
}

// Toasts, dialogs and texts are optional and become null when not registered, which the pages
// check for. Everything else must be registered.
SupportPageServices pageServices(ServiceLocator &r, std::weak_ptr<AppRouter> router) {
    SupportUseCases u{r.resolve<ListSupportTickets>(),  r.resolve<SetSupportTicketOpen>(), r.resolve<DeleteSupportTicket>(),
                      r.resolve<LoadSupportThread>(),   r.resolve<SendSupportMessage>(),  r.resolve<MarkSupportTicketRead>(),
                      r.resolve<CreateSupportTicket>()};
    return SupportPageServices{u,
                               r.resolve<SupportInboxController>(),
                               r.isRegistered<ToastHost>() ? r.resolve<ToastHost>() : nullptr,
                               r.isRegistered<DialogPresenter>() ? r.resolve<DialogPresenter>() : nullptr,
                               r.resolve<AppLogger>(),
                               router.lock(),
                               r.isRegistered<Translations>() ? r.resolve<Translations>() : nullptr};
}

}  // namespace

// Takes a function instead of a client, so the client is asked for when it is needed and may not
// exist yet at registration.
void registerSupportServices(ServiceLocator &r, std::function<std::shared_ptr<BackendClient>()> client) {
    r.registerLazy<SupportDataSource>([client] { return std::make_shared<SupportDataSource>(client); });
    r.registerLazy<SupportRepository>(
        [&r] { return std::make_shared<SupportRepository>(r.resolve<SupportDataSource>(), r.resolve<AppLogger>()); });
    registerSupportUseCase<CreateSupportTicket>(r);
    registerSupportUseCase<SendSupportMessage>(r);
    registerSupportUseCase<LoadSupportThread>(r);
    registerSupportUseCase<MarkSupportTicketRead>(r);
    registerSupportUseCase<DeleteSupportTicket>(r);
    registerSupportUseCase<SetSupportTicketOpen>(r);
    registerSupportUseCase<ListSupportTickets>(r);
    r.registerLazy<SupportInboxController>([&r, client] {
        auto backend = client();
        // The clock is left out and keeps its default, the system clock. A null client at this
        // moment means an inbox without auth events.
        SupportInboxController::Deps deps{r.resolve<ListSupportTickets>(), backend ? &backend->authChanges() : nullptr,
                                          [client] {
                                              // Asked again on each call, so it follows the
                                              // current session; having no client counts as signed
                                              // out.
                                              auto c = client();
                                              return c && c->currentSession().has_value();
                                          },
                                          r.resolve<AppLogger>()};
        return std::make_shared<SupportInboxController>(std::move(deps));
    });
}

void bindSupportScreens(AppRouter &router, ServiceLocator &r) {
    // The router keeps these factories, so a shared pointer in them would make it own itself and
    // never be freed. weak_from_this needs a router held by a shared_ptr; otherwise the pages get
    // a null router.
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    router.bindScreen(routes::support,
                      {kTicketsPage, [&r, weak] { return std::make_shared<SupportTicketsPageController>(pageServices(r, weak)); }});
    router.bindScreen(routes::supportThread, {kThreadPage, [&r, weak] {
                                                  // The ticket is not known yet, so the page starts
                                                  // with empty parameters and takes the real ones from
                                                  // the route in onStart.
                                                  auto page = std::make_shared<SupportThreadPageController>(SupportThreadParams{}, pageServices(r, weak));
                                                  return page;
                                              }});
    router.bindScreen(routes::supportTicketCreate,
                      {kCreatePage, [&r, weak] { return std::make_shared<SupportTicketCreatePageController>(pageServices(r, weak)); }});
}

}  // namespace brevlin
