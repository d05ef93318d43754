#pragma once
// A registry over files in memory, and shortcuts to open, reopen and read boxes in tests.

#include "app/boxstore/engine/MemoryFileSystem.h"
#include "app/boxstore/engine/Tarn.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

namespace brevlin::tarn::test {

class BoxFixture : public ::testing::Test {
protected:
    static constexpr const char *kHome = "/home/user/Documents";

    std::shared_ptr<MemoryFileSystem> disk = std::make_shared<MemoryFileSystem>();
    std::shared_ptr<FileSystem> files = disk;  // what registries use; tests may wrap the disk
    std::unique_ptr<BoxRegistry> registry = makeRegistry();

    std::unique_ptr<BoxRegistry> makeRegistry() {
        auto r = std::make_unique<BoxRegistry>(files);
        r->init(kHome);
        return r;
    }
    // A fresh registry over the same files: what the next start of the program (or another
    // process) sees.
    void restart() { registry = makeRegistry(); }

    std::shared_ptr<Box> open(const QString &name, OpenBoxOptions options = {}) {
        return brevlin::test::runTask(registry->openBox(name, BoxValueType::dynamic, std::move(options)));
    }
    static QString path(const QString &name) { return QString::fromUtf8(kHome) + u'/' + name; }
    QByteArray fileOf(const QString &name) { return disk->contents(path(name)).value_or(QByteArray()); }
    bool exists(const QString &name) { return disk->contents(path(name)).has_value(); }

    template <typename T>
    static T run(QCoro::Task<T> task) {
        return brevlin::test::runTask(std::move(task));
    }
    static void run(QCoro::Task<void> task) { brevlin::test::runTask(std::move(task)); }

    // The box's entries as text, "key=value" in key order.
    static QStringList entries(const Box &box) {
        QStringList out;
        for (const TarnKey &k : box.keys()) out << k.toString() + u'=' + box.get(k).value_or(TarnValue()).toString();
        return out;
    }

    template <typename F>
    static TarnError errorOf(F f) {
        try {
            f();
        } catch (const TarnError &e) {
            return e;
        }
        ADD_FAILURE() << "no TarnError";
        return TarnError(TarnErrorKind::state, {});
    }
};

}  // namespace brevlin::tarn::test
