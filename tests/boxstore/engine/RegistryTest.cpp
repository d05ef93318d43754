// Opening, names, picking the box file, recovery, memory boxes and deleting.

#include "tests/boxstore/engine/BoxFixture.h"
#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/boxstore/engine/Crc32.h"

#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace brevlin::tarn {
namespace {

// Opens, looks up and deletes boxes through a registry and checks what each step leaves behind.
// Most cases plant a file image on the fixture's disk, open the box by name, and then compare its
// entries or the error, the printed notice and the bytes now in the file. A failed opening must
// leave the name closed, so that it can be tried again. The last case works in a real temporary
// folder with registries of its own, because it watches the threads that do the opening.
class RegistryTest : public test::BoxFixture {};

TEST_F(RegistryTest, NamesAreLowerCasedEverywhere) {
    auto a = open("Settings");
    auto b = open("settings");
    // The same object, not merely equal contents: a second opening of an open name hands out the
    // box that is already there.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name(), "settings");
    EXPECT_TRUE(registry->isBoxOpen("SETTINGS"));
    EXPECT_TRUE(exists("settings.tarn"));
    EXPECT_TRUE(exists("settings.lock"));
    EXPECT_EQ(registry->box("SeTTings"), a);
}

TEST_F(RegistryTest, OpenBoxOfAnotherValueTypeOrKeyIsRefused) {
    auto box = open("typed");
    run(box->put(1, 1));
    // The name differs in case but still meets the open box, and the message names the type that
    // box was opened with.
    auto wrongType = errorOf([&] { run(registry->openBox("Typed", BoxValueType::string)); });
    EXPECT_EQ(wrongType.message(), "The box \"typed\" is already open and of type Box<dynamic>.");
    auto key = BoxCipher::create(QByteArray(32, 1));
    auto wrongKey = errorOf([&] { open("typed", {.cipher = key}); });
    EXPECT_EQ(wrongKey.kind(), TarnErrorKind::state);
    EXPECT_EQ(wrongKey.message(), "The box \"typed\" is already open with a different encryption key.");
    EXPECT_EQ(box->get(1), TarnValue(1));  // untouched

    auto secret = open("secret", {.cipher = key});
    // Leaving the key out is refused as well, though the box is open and its entries are at hand.
    EXPECT_THROW(open("secret"), TarnError);
    EXPECT_THROW(open("secret", {.cipher = BoxCipher::create(QByteArray(32, 2))}), TarnError);
    // Another cipher object made from the same key bytes is accepted, so keys are compared by
    // content, not by pointer.
    EXPECT_EQ(open("secret", {.cipher = BoxCipher::create(QByteArray(32, 1))}), secret);
}

TEST_F(RegistryTest, LookupErrors) {
    EXPECT_EQ(errorOf([&] { registry->box("nothing"); }).message(), "Box not found. Did you forget to call Tarn.openBox()?");
    // This registry was never given a home folder, so it has nowhere to put a box file.
    BoxRegistry fresh(files);
    EXPECT_EQ(errorOf([&] { run(fresh.openBox("x")); }).message(),
              "You need to initialize Tarn or provide a path to store the box.");
    EXPECT_FALSE(fresh.isBoxOpen("x"));
}

TEST_F(RegistryTest, TrailingSeparatorGivesTheSamePaths) {
    BoxRegistry other(files);
    // One trailing backslash is dropped just like a slash, and a home without either stays as it
    // is.
    for (const char *home : {"/home/user/Documents\\", "/home/user/Documents/", "/home/user/Documents"}) {
        other.init(home);
        EXPECT_EQ(other.boxFilePath("Box", ".tarn"), "/home/user/Documents/box.tarn");
    }
}

TEST_F(RegistryTest, OnlyACompactionFileIsRestored) {
    // There is no x.tarn here: only then does the compaction file take its place.
    disk->setContents(path("x.tarnc"), test::encodeFrame(*Frame::make("k", "compacted")));
    testing::internal::CaptureStdout();
    auto box = open("x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Restoring compacted file.\n");
    EXPECT_EQ(box->get("k"), TarnValue("compacted"));
    EXPECT_FALSE(exists("x.tarnc"));
}

TEST_F(RegistryTest, BoxFileWinsOverACompactionFile) {
    disk->setContents(path("x.tarn"), test::encodeFrame(*Frame::make("k", "box")));
    disk->setContents(path("x.tarnc"), test::encodeFrame(*Frame::make("k", "half")));
    EXPECT_EQ(open("x")->get("k"), TarnValue("box"));
    // The loser is removed too. Left in place, it would be restored as the box by a later opening
    // that finds no box file.
    EXPECT_FALSE(exists("x.tarnc"));
}

QByteArray twoFramesAndATornOne() {
    // Taking off three bytes cuts into the four-byte checksum at the frame's end, so the third
    // frame cannot verify.
    const QByteArray torn = test::encodeFrame(*Frame::make("c", "torn"));
    return test::encodeFrame(*Frame::make("a", 1)) + test::encodeFrame(*Frame::make("b", 2)) + torn.left(torn.size() - 3);
}

TEST_F(RegistryTest, RecoveryCutsATornTailAndAppendsFromThere) {
    const QByteArray image = twoFramesAndATornOne();
    disk->setContents(path("r.tarn"), image);
    testing::internal::CaptureStdout();
    auto box = open("r");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Recovering corrupted box.\n");
    EXPECT_EQ(entries(*box), QStringList({"a=1", "b=2"}));
    const QByteArray whole = test::encodeFrame(*Frame::make("a", 1)) + test::encodeFrame(*Frame::make("b", 2));
    // The file is cut right behind the second whole frame, so the torn bytes are gone from the
    // disk and not merely skipped.
    EXPECT_EQ(fileOf("r.tarn"), whole);
    run(box->put("d", 4));
    // The new frame must start exactly at the cut. Written at the old end of the file, it would
    // leave a gap that no later opening could read past.
    EXPECT_EQ(fileOf("r.tarn"), whole + test::encodeFrame(*Frame::make("d", 4)));
}

TEST_F(RegistryTest, WithoutRecoveryADamagedFileIsRefusedAndLeftAlone) {
    const QByteArray image = twoFramesAndATornOne();
    disk->setContents(path("r.tarn"), image);
    // Recovery is on unless switched off, as the last opening in this test shows: it reads the
    // same file and gets two entries.
    const auto error = errorOf([&] { open("r", {.crashRecovery = false}); });
    EXPECT_EQ(error.kind(), TarnErrorKind::corrupt);
    EXPECT_EQ(error.toString(), "TarnError: Wrong checksum in tarn file. Box may be corrupted.");
    // A refusal must not write, or the caller would lose the choice of recovering later.
    EXPECT_EQ(fileOf("r.tarn"), image);
    EXPECT_FALSE(registry->isBoxOpen("r"));
    EXPECT_FALSE(exists("r.lock"));  // ours, so released and removed
    EXPECT_EQ(open("r")->length(), 2);  // and the name can be opened again
}

// A crash tears only the end of the file. Recovery never cuts away the first frame: a file whose
// first frame fails may be a box under another key (or none), a lone entry looking just like a torn
// first write, so it is refused and left as it was.
TEST_F(RegistryTest, RecoveryCutsOnlyWhatACrashCanHaveTorn) {
    auto mine = BoxCipher::create(QByteArray(32, 1));
    auto other = BoxCipher::create(QByteArray(32, 2));
    // Makes n frames with the int keys 0 to n - 1; a null cipher writes them plain.
    const auto frames = [](const std::shared_ptr<BoxCipher> &cipher, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i) out += test::encodeFrame(*Frame::make(i, "value"), cipher.get());
        return out;
    };
    const QByteArray good = frames(mine, 1);
    struct Case {
        const char *name;
        QByteArray image;
        std::shared_ptr<BoxCipher> opening;
        int64_t cutTo;  // -1: refused and left as it was
    };
    // Only the last row has a first frame that verifies under the opening key, so only there is
    // the rest cut off: good stays and the two foreign frames go.
    const std::vector<Case> cases = {
        {"another key", frames(other, 3), mine, -1},
        {"written without a key", frames(nullptr, 2), mine, -1},
        {"opened without the key", frames(mine, 2), nullptr, -1},
        {"another key, the second frame torn", frames(other, 2).chopped(3), mine, -1},
        {"a lone frame torn by the first write", good.chopped(3), mine, -1},
        {"the first write torn inside its length", good.left(3), mine, -1},
        {"a lone whole frame under another key", frames(other, 1), mine, -1},
        {"a lone frame written without a key", frames(nullptr, 1), mine, -1},
        {"a lone frame opened without the key", frames(mine, 1), nullptr, -1},
        {"zeros where the first frames were", QByteArray(64, '\0'), mine, -1},
        {"failing frames after one that verifies", good + frames(other, 2), mine, good.size()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a name of its own, k1, k2 and so on, so no box or file of an earlier row
        // can affect it.
        const QString name = QStringLiteral("k%1").arg(++n);
        disk->setContents(path(name + ".tarn"), c.image);
        std::shared_ptr<Box> box;
        std::optional<TarnError> error;
        // The capture is ended after the try block, on both ways out, since a second capture
        // cannot start while one is running.
        testing::internal::CaptureStdout();
        try {
            box = open(name, {.cipher = c.opening});
        } catch (const TarnError &e) {
            error = e;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.cutTo < 0) {
            ASSERT_TRUE(error) << "opened";
            // A first frame that fails gives its own kind, apart from the corrupt kind that
            // switching recovery off gives.
            EXPECT_EQ(error->kind(), TarnErrorKind::unreadable);
            EXPECT_EQ(error->toString(), "TarnError: Wrong key or damaged box: its first frame fails its checksum.");
            EXPECT_EQ(error->file(), path(name + ".tarn"));
            EXPECT_EQ(fileOf(name + ".tarn"), c.image);
            EXPECT_FALSE(registry->isBoxOpen(name));
            EXPECT_FALSE(exists(name + ".lock"));
            // Nothing was recovered, so nothing may be announced.
            EXPECT_EQ(printed, "");
        } else {
            // The message is only evaluated when there is no box, and then the catch above has
            // filled error.
            ASSERT_TRUE(box) << error->what();
            EXPECT_EQ(fileOf(name + ".tarn").size(), c.cutTo);
            EXPECT_EQ(box->length(), c.cutTo ? 1 : 0);
            EXPECT_EQ(printed, "Recovering corrupted box.\n");
        }
    }
}

TEST_F(RegistryTest, DecodingErrorFailsTheOpenEvenWithRecovery) {
    QByteArray frame = test::hex("0F 00 00 00 02 01 00 00 00 03 01 00 00 00 00");
    // The checksum covers the 11 bytes before it and overwrites the last four. The frame therefore
    // verifies, and only decoding its key can fail.
    const uint32_t crc = crc32(frame.constData(), size_t(frame.size() - 4));
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    disk->setContents(path("bad.tarn"), frame);
    EXPECT_EQ(errorOf([&] { open("bad"); }).message(), "Unsupported key type. Frame might be corrupted.");
    // Recovery cuts frames that fail their checksum. This one passes, so the file must stay whole
    // even with recovery on.
    EXPECT_EQ(fileOf("bad.tarn"), frame);
    EXPECT_FALSE(registry->isBoxOpen("bad"));
}

TEST_F(RegistryTest, MemoryBoxes) {
    // Giving bytes at all, even none, makes a memory box; no file is made for it.
    auto box = open("mem", {.bytes = QByteArray()});
    EXPECT_TRUE(box->isInMemory());
    run(box->put("k", 1));
    EXPECT_EQ(box->get("k"), TarnValue(1));
    EXPECT_FALSE(exists("mem.tarn"));
    const auto error = errorOf([&] { run(box->deleteFromDisk()); });
    EXPECT_EQ(error.kind(), TarnErrorKind::unsupported);
    EXPECT_EQ(error.message(), "This operation is unsupported for memory boxes.");
    // The deletion reports an error, yet the box is closed afterwards and its name is free again.
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(registry->isBoxOpen("mem"));

    auto fromBytes = open("mem2", {.bytes = test::encodeFrame(*Frame::make(1, "x"))});
    EXPECT_EQ(fromBytes->get(1), TarnValue("x"));
    // Recovery is on by default here too, but damaged bytes are refused and not cut, with a
    // message that speaks of bytes instead of a file.
    EXPECT_EQ(errorOf([&] { open("mem3", {.bytes = QByteArray("\x01\x02", 2)}); }).message(),
              "Wrong checksum in bytes. Box may be corrupted.");
    EXPECT_FALSE(registry->isBoxOpen("mem3"));
}

TEST_F(RegistryTest, DeletingByNameRemovesAllThreeFiles) {
    for (const char *ext : {".tarn", ".tarnc", ".lock"}) disk->setContents(path(QStringLiteral("old") + ext), "x");
    // The upper-case name has to find the lower-case files, and no box needs to be open for it.
    run(registry->deleteBoxFromDisk("OLD"));
    for (const char *ext : {".tarn", ".tarnc", ".lock"}) EXPECT_FALSE(exists(QStringLiteral("old") + ext)) << ext;
    // Files that are not there are no error, so deleting can be repeated.
    EXPECT_NO_THROW(run(registry->deleteBoxFromDisk("never-there")));
    BoxRegistry homeless(files);
    EXPECT_EQ(errorOf([&] { run(homeless.deleteBoxFromDisk("x")); }).kind(), TarnErrorKind::argument);
}

TEST_F(RegistryTest, DeletingAnOpenBoxLeavesItsCompactionFile) {
    auto box = open("open");
    run(box->put(1, 1));
    disk->setContents(path("open.tarnc"), "stray");
    // With the box open, the deletion goes through that box, which closes and removes its own file
    // and lock. For a closed box, all three files go.
    run(registry->deleteBoxFromDisk("open"));
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(exists("open.tarn"));
    EXPECT_FALSE(exists("open.lock"));
    EXPECT_TRUE(exists("open.tarnc"));
    // Opening again restores that file; as it holds no frame that verifies, it is refused, not cut.
    EXPECT_EQ(errorOf([&] { open("open"); }).kind(), TarnErrorKind::unreadable);
    // The leftover now bears the box file's name, with its bytes unchanged by the refused opening.
    EXPECT_EQ(fileOf("open.tarn"), "stray");
}

TEST_F(RegistryTest, GeneratedKeysAreRandom) {
    const QByteArray a = registry->generateSecureKey(), b = registry->generateSecureKey();
    EXPECT_EQ(a.size(), 32);
    // Two random 32-byte keys are never equal in practice, so this does not fail by chance.
    EXPECT_NE(a, b);
}

// On Linux the nice value belongs to the thread, so the thread's own id is passed. A higher number
// means a lower priority.
int niceOfThisThread() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

// The threads a large encrypted box is opened on.
class PriorityWatch final : public OpeningObserver {
public:
    void made(size_t, StoredEntry *const *, size_t) noexcept override { note(); }
    void opened(EntryViews) noexcept override { note(); }
    // Holds each distinct value once. The test reads it without the lock, after the opening has
    // finished.
    std::set<int> nice;

private:
    void note() {
        // The calls can come from several opening threads at once, and a set does not bear
        // concurrent inserts.
        std::lock_guard lock(m_mutex);
        nice.insert(niceOfThisThread());
    }
    std::mutex m_mutex;
};

// A large box opens on threads that give way to drawing (the UI thread waits for it with frames
// to draw), and the thread that asked keeps its priority.
TEST(RegistryOnDisk, ALargeBoxOpensOnThreadsThatGiveWayToDrawing) {
    QTemporaryDir dir;
    const auto cipher = BoxCipher::create(QByteArray(32, 5));
    {
        BoxRegistry registry;
        registry.init(dir.path());
        auto box = brevlin::test::runTask(registry.openBox("large", BoxValueType::dynamic, {.cipher = cipher}));
        // 6000 values of 400 characters make over two million bytes. Keys are padded to four
        // digits because as text "999" would sort after "1000", while "0999" comes before it.
        BoxEntries entries;
        // In key order, so that the opening shows every frame to the observer as it checks it.
        for (int i = 0; i < 6000; ++i)
            entries.emplace_back(TarnKey(QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'))), TarnValue(QString(400, 'x')));
        brevlin::test::runTask(box->putAll(std::move(entries)));
        brevlin::test::runTask(box->close());
    }
    // Taken before the opening, as the measure for both the opening threads and this thread
    // afterwards.
    const int mine = niceOfThisThread();
    // A new registry knows nothing of the box written above, so it has to read the file.
    BoxRegistry registry;
    registry.init(dir.path());
    auto watch = std::make_shared<PriorityWatch>();
    auto box = brevlin::test::runTask(registry.openBox("large", BoxValueType::dynamic, {.cipher = cipher, .observer = watch}));
    EXPECT_EQ(box->length(), 6000);
    // Without a recorded thread the loop below would pass without checking anything.
    ASSERT_FALSE(watch->nice.empty());
    for (int n : watch->nice) EXPECT_GT(n, mine);
    // Had the asking thread lowered its own priority to do the work, it would show here.
    EXPECT_EQ(niceOfThisThread(), mine);
}

}  // namespace
}  // namespace brevlin::tarn
