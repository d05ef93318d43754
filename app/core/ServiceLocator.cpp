/*
 * Keeps one entry per type and answers lookups by its kind: a ready object, a fresh one from the
 * maker, or a lazy one made once and then kept in the entry. Objects travel as shared_ptr<void>;
 * the templates in the header cast them back by the same type key.
 */
#include "app/core/ServiceLocator.h"

#include "app/core/AppLogger.h"

#include <cxxabi.h>

namespace brevlin {

namespace {
std::string typeName(std::type_index t) {
    int status = 0;
    char *d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    // The name is copied before the free: the demangler's buffer comes from malloc and belongs to
    // the caller. If demangling fails, the raw name is used.
    std::string out = status == 0 && d ? d : t.name();
    std::free(d);
    return out;
}
}  // namespace

ServiceLocator &ServiceLocator::instance() {
    static ServiceLocator registry;
    return registry;
}

void ServiceLocator::add(std::type_index type, Kind kind, Maker make, std::shared_ptr<void> object) {
    if (m_entries.count(type)) throw ServiceLocatorError(typeName(type) + " is already registered");
    m_entries.emplace(type, Entry{kind, std::move(make), std::move(object)});
}

std::shared_ptr<void> ServiceLocator::resolveRaw(std::type_index type, const std::any &first, const std::any &second) {
    auto it = m_entries.find(type);
    if (it == m_entries.end()) throw ServiceLocatorError(typeName(type) + " is not registered");
    Entry &e = it->second;
    switch (e.kind) {
    case Kind::instance:
        return e.object;
    case Kind::factory:
    case Kind::paramFactory: {
        Maker make = e.make;  // the constructor may register other types and move the table
        return make(first, second);
    }
    case Kind::lazy:
        break;
    }
    if (e.object) return e.object;
    if (e.underConstruction) throw ServiceLocatorError(typeName(type) + " is a circular dependency");
    // Set before the maker runs, so if A's maker asks for B and B's asks for A, the second lookup
    // of A throws above instead of recursing without end.
    e.underConstruction = true;
    Maker make = e.make;
    std::shared_ptr<void> made;
    try {
        made = make({}, {});
    } catch (...) {
        // Without this reset, the next lookup would report a circular dependency instead of trying
        // again.
        m_entries.at(type).underConstruction = false;
        throw;
    }
    Entry &after = m_entries.at(type);
    after.underConstruction = false;
    after.object = made;
    return made;
}

void registerCoreServices(ServiceLocator &locator) {
    locator.registerLazy<AppLogger>([] { return std::make_shared<AppLogger>(); });
}

}  // namespace brevlin
