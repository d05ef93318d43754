#include "app/core/ServiceLocator.h"

#include <gtest/gtest.h>

using namespace brevlin;

namespace {
struct Service {
    int id;
};
struct Other {};
struct Looping {};
}  // namespace

TEST(ServiceLocator, LazySingletonIsBuiltOnceAtFirstLookup) {
    ServiceLocator sl;
    int built = 0;
    sl.registerLazy<Service>([&] { return std::make_shared<Service>(Service{++built}); });
    EXPECT_EQ(built, 0);
    auto a = sl.resolve<Service>();
    auto b = sl.resolve<Service>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(built, 1);
}

TEST(ServiceLocator, FactoriesBuildEveryTime) {
    ServiceLocator sl;
    sl.registerFactory<Service>([] { return std::make_shared<Service>(Service{1}); });
    sl.registerParamFactory<Other>([](const std::any &a, const std::any &) {
        EXPECT_FALSE(a.has_value());
        return std::make_shared<Other>();
    });
    EXPECT_NE(sl.resolve<Service>(), sl.resolve<Service>());
    EXPECT_NE(sl.resolve<Other>(), sl.resolve<Other>());
}

TEST(ServiceLocator, ParamFactoryReceivesParameters) {
    ServiceLocator sl;
    sl.registerParamFactory<Service>([](const std::any &a, const std::any &) {
        return std::make_shared<Service>(Service{a.has_value() ? std::any_cast<int>(a) : -1});
    });
    EXPECT_EQ(sl.resolve<Service>(7)->id, 7);
    EXPECT_EQ(sl.resolve<Service>()->id, -1);
}

TEST(ServiceLocator, Failures) {
    ServiceLocator sl;
    EXPECT_THROW(sl.resolve<Service>(), ServiceLocatorError);
    EXPECT_FALSE(sl.isRegistered<Service>());
    sl.registerInstance(std::make_shared<Service>(Service{3}));
    EXPECT_TRUE(sl.isRegistered<Service>());
    EXPECT_EQ(sl.resolve<Service>()->id, 3);
    EXPECT_THROW(sl.registerLazy<Service>([] { return std::make_shared<Service>(); }), ServiceLocatorError);

    sl.registerLazy<Looping>([&] {
        sl.resolve<Looping>();
        return std::make_shared<Looping>();
    });
    try {
        sl.resolve<Looping>();
        FAIL();
    } catch (const ServiceLocatorError &e) {
        EXPECT_NE(std::string(e.what()).find("circular"), std::string::npos);
    }
}

TEST(ServiceLocator, ThrowingConstructorLeavesNothingBehind) {
    ServiceLocator sl;
    int attempts = 0;
    sl.registerLazy<Service>([&]() -> std::shared_ptr<Service> {
        if (++attempts == 1) throw std::runtime_error("first");
        return std::make_shared<Service>(Service{attempts});
    });
    EXPECT_THROW(sl.resolve<Service>(), std::runtime_error);
    EXPECT_EQ(sl.resolve<Service>()->id, 2);
    EXPECT_EQ(sl.resolve<Service>()->id, 2);
}
