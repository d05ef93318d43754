#pragma once
// The process-wide registry of services by type: the one place where parts of the program find
// each other. Four kinds of registration:
//   registerLazy      built at the first lookup, then the same object for the process
//   registerFactory   built at every lookup; the asker owns it
//   registerParamFactory  built at every lookup from one or two parameters (std::any)
//   registerInstance  a ready object
// A type is registered at most once; registrations are never removed. A lookup of an unknown
// type, a second registration and a lazy singleton whose construction asks for itself are
// programming errors and throw ServiceLocatorError. A constructor that throws leaves nothing
// behind: the next lookup tries again. UI thread only; no locks.

#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace brevlin {

class ServiceLocatorError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ServiceLocator {
public:
    static ServiceLocator &instance();

    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator &) = delete;
    ServiceLocator &operator=(const ServiceLocator &) = delete;

    template <typename T>
    void registerLazy(std::function<std::shared_ptr<T>()> make) {
        add(typeid(T), Kind::lazy, [make](const std::any &, const std::any &) -> std::shared_ptr<void> { return make(); });
    }
    template <typename T>
    void registerFactory(std::function<std::shared_ptr<T>()> make) {
        add(typeid(T), Kind::factory, [make](const std::any &, const std::any &) -> std::shared_ptr<void> { return make(); });
    }
    template <typename T>
    void registerParamFactory(std::function<std::shared_ptr<T>(const std::any &, const std::any &)> make) {
        add(typeid(T), Kind::paramFactory,
            [make](const std::any &a, const std::any &b) -> std::shared_ptr<void> { return make(a, b); });
    }
    template <typename T>
    void registerInstance(std::shared_ptr<T> object) {
        add(typeid(T), Kind::instance, nullptr, std::static_pointer_cast<void>(std::move(object)));
    }

    template <typename T>
    std::shared_ptr<T> resolve(const std::any &first = {}, const std::any &second = {}) {
        return std::static_pointer_cast<T>(resolveRaw(typeid(T), first, second));
    }
    template <typename T>
    bool isRegistered() const {
        return m_entries.count(typeid(T)) != 0;
    }

    // Test hook: forget every registration.
    void TEST_reset() { m_entries.clear(); }

private:
    enum class Kind { lazy, factory, paramFactory, instance };
    using Maker = std::function<std::shared_ptr<void>(const std::any &, const std::any &)>;
    struct Entry {
        Kind kind;
        Maker make;
        std::shared_ptr<void> object;
        bool underConstruction = false;
    };

    void add(std::type_index type, Kind kind, Maker make, std::shared_ptr<void> object = {});
    std::shared_ptr<void> resolveRaw(std::type_index type, const std::any &first, const std::any &second);

    std::unordered_map<std::type_index, Entry> m_entries;
};

// Shorthand for the process-wide registry.
inline ServiceLocator &locator() { return ServiceLocator::instance(); }

// The core group: AppLogger, then the frame's other core services as they exist. The whole
// composition root, registerServices, lives with the app library, which sees every subsystem.
void registerCoreServices(ServiceLocator &locator);

}  // namespace brevlin
