#pragma once
// A storage service over a real box folder in a temporary directory, an in-memory protected
// storage and its own engine registry, with the log lines it writes.

#include "app/boxstore/storage/BoxStorageService.h"
#include "tests/support/Coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin::test {

class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        AppLogger::TEST_setLineObserver([this](const QString &line) { lines.push_back(line); });
    }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }

    // A new "process": a fresh registry and service over the same folder and protected storage.
    // The boxes of the previous one must be closed first, as a process end would release them.
    void restart() {
        for (const auto &name : opened) {
            if (registry->isBoxOpen(name)) runTask(registry->box(name)->close());
        }
        opened.clear();
        registry = std::make_shared<tarn::BoxRegistry>();
        service = makeService();
    }
    std::shared_ptr<BoxStorageService> makeService() {
        const QString path = folder.path();
        return std::make_shared<BoxStorageService>(storage, registry, std::make_shared<AppLogger>(),
                                                   [path] { return std::optional(path); });
    }
    BoxPtr openProtected(const QString &name) {
        opened.push_back(name.toLower());
        return runTask(service->openProtectedBox(name));
    }
    void writeFile(const QString &path, const QByteArray &bytes = "x") const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString filePath(const QString &file) const { return QDir(folder.path()).filePath(file); }
    QByteArray fileBytes(const QString &file) const {
        QFile f(filePath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool logged(const QString &start) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(start); });
    }
    std::optional<QString> storedKey() const {
        auto it = storage->values().find(BoxStorageService::kKeyName);
        return it == storage->values().end() ? std::nullopt : std::optional(it->second);
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<tarn::BoxRegistry> registry = std::make_shared<tarn::BoxRegistry>();
    std::shared_ptr<BoxStorageService> service = makeService();
    std::vector<QString> opened;
    std::vector<QString> lines;
};

}  // namespace brevlin::test
