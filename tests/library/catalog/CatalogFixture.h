#pragma once
// A catalogue cache over a real box folder in a temporary directory, an in-memory protected
// storage, its own engine registry and a fake clock, with the log lines it writes.

#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogWriter.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin::test {

class CatalogFixture : public ::testing::Test {
protected:
    static inline const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    static inline const QString kOther = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
    }

    std::shared_ptr<BoxStorageService> makeService() {
        const QString path = folder.path();
        return std::make_shared<BoxStorageService>(storage, registry, std::make_shared<AppLogger>(),
                                                   [path] { return std::optional(path); });
    }
    int logged(const QString &part) const { return log.count(part); }
    QStringList boxFiles() const {
        return QDir(folder.path()).entryList({"*.tarn"}, QDir::Files, QDir::Name);
    }

    // Another run of the program over the same box folder and keys: its own registry, so every
    // box is opened again from its file.
    struct Program {
        Program(const QString &path, std::shared_ptr<MemoryProtectedStorage> storage, std::shared_ptr<FakeClock> clock)
            : service(std::make_shared<BoxStorageService>(std::move(storage), std::make_shared<tarn::BoxRegistry>(),
                                                          std::make_shared<AppLogger>(), [path] { return std::optional(path); })),
              cache(std::make_shared<CatalogCache>(service, std::make_shared<AppLogger>(), std::move(clock))) {}
        std::shared_ptr<BoxStorageService> service;
        std::shared_ptr<CatalogCache> cache;
        CatalogWriter writer{cache};
    };

    LogCapture log;
    QStringList &lines = log.lines;
    QTemporaryDir folder;
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<tarn::BoxRegistry> registry = std::make_shared<tarn::BoxRegistry>();
    std::shared_ptr<BoxStorageService> service = makeService();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<CatalogCache> cache = std::make_shared<CatalogCache>(service, std::make_shared<AppLogger>(), clock);
    CatalogWriter writer{cache};
};

}  // namespace brevlin::test
