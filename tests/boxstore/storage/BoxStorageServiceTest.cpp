/*
 * Exercises how the box key is created, cached and refused, how boxes are opened under it, and
 * what becomes of their files when the key is missing, corrupt or changed, or another copy holds
 * the box. The tests share the fixture's service, registry, key storage and folder. Most of them
 * write through the service, call restart() so that the next step depends on the folder and key
 * storage rather than on memory, and then change the stored key or make the storage fail before
 * opening again. The order matters, since a key already in memory would hide a change made to the
 * storage.
 */
#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/storage/InstanceLock.h"
#include "tests/boxstore/storage/StorageFixture.h"

#include <QRegularExpression>
#include <cstring>

namespace brevlin {
namespace {

using test::runTask;
using tarn::TarnError;
using tarn::TarnErrorKind;
using Reason = SecureStorageFailureReason;

// Gives the recovery tests both ways of opening, so the same steps run once on a protected box and
// once on a sensitive one.
class BoxStorageServiceTest : public test::StorageFixture {
protected:
    // The two ways a box is opened under the key and started afresh when that fails, each with
    // the start of its log line.
    struct Recreating {
        const char *name;
        // Ends right after "TarnError: ", so a test can append the start of the error's own
        // message, as the wrong-key test does.
        QString line;
        std::function<BoxPtr()> open;
    };
    // The functions capture `this` and read `service` when called, so they keep working after
    // restart() or after a test replaces the service. The sensitive one calls the service directly
    // and therefore adds its name to `opened` itself, in lower case like the box's file name.
    std::vector<Recreating> recreatingOpens() {
        return {{"Prefs", "Recreating unreadable box Prefs: TarnError: ", [this] { return openProtected("Prefs"); }},
                {"CachedAccount_u1", "Recreating undecryptable sensitive box CachedAccount_u1 under a valid key: TarnError: ",
                 [this] {
                     opened.push_back("cachedaccount_u1");
                     return runTask(service->openSensitiveBox("CachedAccount_u1")).value();
                 }}};
    }
};

// ---- the box key ------------------------------------------------------------------------------

TEST_F(BoxStorageServiceTest, CreatesTheKeyOnceAndServesItFromMemory) {
    auto first = runTask(service->loadEncryptionKey());
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value().size(), 32);
    ASSERT_TRUE(storedKey());
    // 32 bytes are ten groups of three and two left over: 40 characters, then three more and one
    // "=", 44 in all.
    EXPECT_EQ(storedKey()->size(), 44);
    EXPECT_TRUE(storedKey()->endsWith('='));
    EXPECT_EQ(QByteArray::fromBase64(storedKey()->toLatin1(), QByteArray::Base64UrlEncoding), first.value());

    // An unchanged read count shows that the second load never went to the storage.
    const int reads = storage->readCount();
    EXPECT_EQ(runTask(service->loadEncryptionKey()).value(), first.value());
    EXPECT_EQ(storage->readCount(), reads);

    restart();
    EXPECT_EQ(runTask(service->loadEncryptionKey()).value(), first.value()) << "the stored key is reused";
    // The key must not reach the log in its stored form, neither when created nor when loaded
    // again.
    for (const auto &line : lines) EXPECT_FALSE(line.contains(*storedKey()));
}

TEST_F(BoxStorageServiceTest, ConcurrentFirstLoadsShareOneKey) {
    // All three tasks exist before the first is run to its end, so they overlap. If each made its
    // own key, the last one stored would win and a box opened under another could not be read
    // later. Opening a sensitive box needs the key too, so it has to join the same load.
    auto a = service->loadEncryptionKey();
    auto b = service->loadEncryptionKey();
    auto c = service->openSensitiveBox("Accounts");
    const auto keyA = runTask(std::move(a)).value();
    EXPECT_EQ(runTask(std::move(b)).value(), keyA);
    EXPECT_TRUE(runTask(std::move(c)).isSuccess());
    EXPECT_EQ(service->TEST_keyLoads(), 1);
    EXPECT_EQ(QByteArray::fromBase64(storedKey()->toLatin1(), QByteArray::Base64UrlEncoding), keyA);
}

TEST_F(BoxStorageServiceTest, AcceptsEitherAlphabetWithOrWithoutPadding) {
    // Three bytes of 0xfb split into the 6-bit values 62, 63, 47 and 59: "+/v7" in the standard
    // alphabet, "-_v7" in the URL-safe one. A decoder that knows only one of them would fail here.
    const QByteArray key(32, char(0xfb));  // encodes with "+" and "/" in the standard alphabet
    for (const QByteArray &text : {key.toBase64(), key.toBase64(QByteArray::Base64UrlEncoding),
                                   key.toBase64(QByteArray::OmitTrailingEquals)}) {
        SCOPED_TRACE(text.toStdString());
        runTask(storage->write(BoxStorageService::kKeyName, QString::fromLatin1(text)));
        // Without the restart the service could answer from memory and never read the new text.
        restart();
        auto loaded = runTask(service->loadEncryptionKey());
        ASSERT_TRUE(loaded.isSuccess());
        EXPECT_EQ(loaded.value(), key);
    }
}

TEST_F(BoxStorageServiceTest, ACorruptKeyIsReportedAndNeverReplaced) {
    // Keys of 31, 32 and 33 bytes all encode to 44 characters, so the text's length cannot tell
    // them apart; the decoded length has to be checked. The empty text matters as well: a stored
    // but empty key is corrupt, not absent, and must not lead to a new one.
    const std::vector<QString> corrupt = {QString(), QString::fromLatin1(QByteArray(31, 'k').toBase64()),
                                          QString::fromLatin1(QByteArray(33, 'k').toBase64()),
                                          QStringLiteral("not base64 at all!"), QStringLiteral("ééé")};
    for (const auto &text : corrupt) {
        SCOPED_TRACE(text.toStdString());
        runTask(storage->write(BoxStorageService::kKeyName, text));
        restart();
        lines.clear();
        auto loaded = runTask(service->loadEncryptionKey());
        ASSERT_TRUE(loaded.isFailure());
        EXPECT_EQ(loaded.failure(), SecureStorageFailure::of(Reason::corruptKey));
        EXPECT_EQ(loaded.failure().message, "home_error_secure_storage_unavailable");
        // Replacing the key would make every box written under the real one unreadable, so the
        // stored text stays as found.
        EXPECT_EQ(storedKey(), text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].startsWith("[error] [@BoxStorageService] Tarn encryption key is corrupt: "));
        // Every string contains the empty one, so this check would fail for the empty key whatever
        // was logged.
        if (!text.isEmpty()) {
            EXPECT_FALSE(lines[0].contains(text));
        }
        // Opening a box loads the key by itself, and this path must not replace it either.
        EXPECT_TRUE(runTask(service->openSensitiveBox("Accounts")).isFailure());
        EXPECT_EQ(storedKey(), text);
    }
}

// A storage that cannot be read says nothing about whether a key exists. Both kinds of error
// therefore end as `unavailable`, and no key is made that could overwrite an existing one.
TEST_F(BoxStorageServiceTest, UnreadableStorageNeverCreatesAKey) {
    for (auto kind : {ProtectedStorageErrorKind::unavailable, ProtectedStorageErrorKind::other}) {
        storage->failWith(kind);
        auto loaded = runTask(service->loadEncryptionKey());
        ASSERT_TRUE(loaded.isFailure());
        EXPECT_EQ(loaded.failure().reason, Reason::unavailable);
        EXPECT_TRUE(logged("Tarn encryption key unavailable: "));
    }
    storage->failWith(std::nullopt);
    // Checked before the next load, which does create a key once the storage answers that there is
    // none.
    EXPECT_FALSE(storedKey());
    EXPECT_TRUE(runTask(service->loadEncryptionKey()).isSuccess()) << "a later call tries again";
    EXPECT_TRUE(storedKey());
}

// ---- protected boxes without the key ----------------------------------------------------------

TEST_F(BoxStorageServiceTest, WithoutTheKeyAProtectedBoxLivesInMemoryAndMovesInWhenTheKeyReturns) {
    BoxPtr prefs = openProtected("Prefs");
    runTask(prefs->put("kept", 1));
    runTask(prefs->put("overwritten", "old"));
    restart();
    // Read after the restart and kept as the reference: while the key is missing, the file must
    // stay exactly like this.
    const QByteArray encrypted = fileBytes("prefs.tarn");
    ASSERT_FALSE(encrypted.isEmpty());

    storage->failWith(ProtectedStorageErrorKind::unavailable);
    // Declared before the subscription, whose listener refers to it, so it is destroyed after it.
    std::vector<SecureStorageFailure> notices;
    auto subscription = service->unavailableNotices().listen([&](const SecureStorageFailure &f) { notices.push_back(f); });
    BoxPtr fallback = openProtected("Prefs");
    EXPECT_TRUE(fallback->isInMemory());
    EXPECT_TRUE(service->isFallbackBox(fallback));
    // The file's two entries cannot be decrypted, so the fallback starts empty instead of showing
    // old values.
    EXPECT_EQ(fallback->length(), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "home_error_secure_storage_unavailable");
    EXPECT_TRUE(logged("Box Prefs cannot be read without the encryption key and the key is unavailable; "
                       "keeping the file and using memory for now"));
    runTask(fallback->put("overwritten", "new"));
    runTask(fallback->put("added", true));
    // A second fallback would split the waiting entries between two boxes, and some would be lost
    // at the move.
    EXPECT_EQ(openProtected("Prefs"), fallback) << "the same fallback while the key is missing";
    EXPECT_EQ(fileBytes("prefs.tarn"), encrypted) << "the file is left alone";

    storage->failWith(std::nullopt);
    // This open moves the entries in: the file's are read first and the fallback's written over
    // them. "kept" comes from the file alone, "added" from memory alone, and "overwritten" is in
    // both, where the newer value from memory wins. The fallback is closed afterwards, so nothing
    // more can be put into a box that is no longer saved.
    BoxPtr box = openProtected("Prefs");
    EXPECT_FALSE(box->isInMemory());
    EXPECT_FALSE(service->isFallbackBox(box));
    EXPECT_FALSE(fallback->isOpen());
    EXPECT_EQ(box->get("kept"), tarn::TarnValue(1));
    EXPECT_EQ(box->get("overwritten"), tarn::TarnValue("new"));
    EXPECT_EQ(box->get("added"), tarn::TarnValue(true));

    restart();
    BoxPtr reopened = openProtected("Prefs");
    EXPECT_EQ(reopened->get("added"), tarn::TarnValue(true)) << "the copied entries are on disk";
}

TEST_F(BoxStorageServiceTest, EntriesWaitingForTheKeySurviveAFileBoxThatCannotOpen) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    runTask(openProtected("Prefs")->put("a", 1));
    storage->failWith(std::nullopt);
    auto other = std::make_shared<tarn::BoxRegistry>();  // another running copy holds the file
    QString otherFolder = folder.path();
    other->init(otherFolder);
    BoxPtr held = runTask(other->openBox("Prefs"));
    // The key is back but the file is held, so the open throws. The fallback must not be dropped
    // before the file box is open, or "a" would be gone.
    EXPECT_THROW(openProtected("Prefs"), TarnError);
    runTask(held->close());
    BoxPtr box = openProtected("Prefs");
    EXPECT_FALSE(box->isInMemory());
    EXPECT_EQ(box->get("a"), tarn::TarnValue(1));
}

// Here no encrypted file exists beforehand, so creating one without a cipher would be the easy
// mistake.
TEST_F(BoxStorageServiceTest, WithoutTheKeyNoBoxFileIsWrittenInTheClear) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    BoxPtr box = openProtected("ThemePrefs");
    runTask(box->put("variantId", "light"));
    EXPECT_TRUE(box->isInMemory());
    EXPECT_FALSE(QFile::exists(filePath("themeprefs.tarn")));
}

// Unlike a protected box, a sensitive one gets no fallback in memory: the caller receives the
// failure, and neither an open box nor a file is left behind.
TEST_F(BoxStorageServiceTest, ASensitiveBoxWithoutTheKeyIsNotOpened) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    auto opened = runTask(service->openSensitiveBox("CachedAccount_u1"));
    ASSERT_TRUE(opened.isFailure());
    EXPECT_EQ(opened.failure().reason, Reason::unavailable);
    EXPECT_FALSE(registry->isBoxOpen("CachedAccount_u1"));
    EXPECT_FALSE(QFile::exists(filePath("cachedaccount_u1.tarn")));
}

// ---- recovery ---------------------------------------------------------------------------------

// A frame whose checksum is right under the box key but whose key type no reader knows.
QByteArray undecodableFrame(const QByteArray &key) {
    // 0x0F is 15, the whole frame: 4 bytes of length, 5 of key (type 02 and an int), 2 of value
    // (true) and 4 for the checksum, filled in below.
    QByteArray frame = QByteArray::fromHex("0F000000" "0201000000" "0301" "00000000");
    // Covers everything but the last four bytes. Starting from the cipher's keyCrc makes the
    // checksum match, so the failure is one of decoding and not of a wrong key.
    const uint32_t crc = tarn::crc32(frame.constData(), size_t(frame.size() - 4), tarn::BoxCipher::create(key)->keyCrc());
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    return frame;
}

TEST_F(BoxStorageServiceTest, UndecodableContentsAreRecreatedEmpty) {
    // Loaded first, so that the frames are sealed under the same key the service opens the boxes
    // with.
    const QByteArray key = runTask(service->loadEncryptionKey()).value();
    for (const auto &[name, line, open] : recreatingOpens()) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name).toLower() + ".tarn";
        writeFile(filePath(file), undecodableFrame(key));
        BoxPtr box = open();
        EXPECT_EQ(box->length(), 0);
        // The new box must still be encrypted; starting afresh is no reason to drop the cipher.
        EXPECT_NE(box->cipher(), nullptr);
        EXPECT_TRUE(logged(line));
        EXPECT_TRUE(fileBytes(file).isEmpty());
    }
}

// After a keyring reset every frame of a box fails under the new key: the box starts afresh and
// its old file stays beside it byte for byte, named in the log; a later reset keeps that one too.
TEST_F(BoxStorageServiceTest, ABoxWrittenUnderAnotherKeyStartsAfreshAndKeepsItsOldFile) {
    for (const auto &[name, line, open] : recreatingOpens()) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name).toLower() + ".tarn";
        // Listed by name, which the checks below rely on being the order of age: the newest copy
        // is last, and the i-th copy belongs to generation i.
        const auto keptFiles = [&] {
            return QDir(folder.path()).entryList({file + ".unreadable-*"}, QDir::Files, QDir::Name);
        };
        std::vector<QByteArray> old;
        // Generation 0 finds no file and keeps nothing. Generation 1 meets the file of generation
        // 0 under a lost key and sets it aside, and generation 2 does the same with that of
        // generation 1. At each open `old` therefore has as many entries as there are kept files:
        // 0, 1, 2.
        for (int generation = 0; generation < 3; ++generation) {
            lines.clear();
            BoxPtr box = open();
            EXPECT_EQ(box->length(), 0);
            EXPECT_NE(box->cipher(), nullptr);
            ASSERT_EQ(keptFiles().size(), old.size());
            if (generation > 0) {
                EXPECT_TRUE(logged(line + "Wrong key or damaged box"));
                EXPECT_TRUE(logged("Kept the old file as " + keptFiles().last()));
            }
            // Entries are needed for the next round: an empty file has no frame that could fail
            // under a new key.
            runTask(box->putAll({{"generation", generation}, {"b", "two"}}));
            // Two restarts: this one ends the run, so that the file is complete when read; the one
            // after the key's removal makes the next open look for a key again and create a new
            // one.
            restart();
            old.push_back(fileBytes(file));
            runTask(storage->remove(BoxStorageService::kKeyName));  // the keyring forgets the key
            restart();
        }
        old.pop_back();  // the last generation's file is still the box
        const QStringList kept = keptFiles();
        ASSERT_EQ(kept.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The file name is escaped for its dot and the pattern anchored, so nothing may stand
            // before or after the stamp and its optional number.
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                            QRegularExpression::escape(file) + R"(\.unreadable-\d{8}T\d{6}Z(-\d+)?)"))
                            .match(kept[i])
                            .hasMatch())
                << kept[i].toStdString();
            EXPECT_EQ(fileBytes(kept[i]), old[size_t(i)]);
        }
    }
}

// Box files hold key names in clear: they belong in the program's own data folder, not in the
// user's documents.
TEST_F(BoxStorageServiceTest, TheDefaultFolderIsTheProgramsDataFolder) {
    QTemporaryDir root;
    const QString data = root.filePath("data");
    // Redirects the environment for this test and puts it back in the destructor, which also runs
    // when an ASSERT returns early. A variable that was not set is saved as nullopt and unset
    // again, since set to empty is a different state.
    struct Environment {
        std::vector<std::pair<const char *, std::optional<QByteArray>>> saved;
        Environment(std::initializer_list<std::pair<const char *, QString>> values) {
            for (const auto &[name, value] : values) {
                saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
                qputenv(name, value.toUtf8());
            }
        }
        ~Environment() {
            for (const auto &[name, value] : saved) value ? (void)qputenv(name, *value) : (void)qunsetenv(name);
        }
    } environment{{"HOME", root.filePath("home")}, {"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", root.filePath("config")}};

    const auto boxFolder = BoxStorageService::defaultBoxFolder();
    ASSERT_TRUE(boxFolder);
    EXPECT_TRUE(boxFolder->startsWith(data + u'/')) << boxFolder->toStdString();
    // Built without a folder argument, so the service has to find the default folder by itself.
    service = std::make_shared<BoxStorageService>(storage, registry, std::make_shared<AppLogger>());
    runTask(openProtected("Prefs")->put("a", 1));
    EXPECT_TRUE(QFile::exists(*boxFolder + "/prefs.tarn"));
    // Compared as a whole: any permission for group or others makes it differ. Qt reports the
    // owner's rights a second time as the User flags, because the current user owns the folder.
    EXPECT_EQ(QFile::permissions(*boxFolder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                                   QFile::WriteUser | QFile::ExeUser);
    EXPECT_FALSE(QDir(root.filePath("home")).exists("Documents"));
    EXPECT_EQ(runTask(service->sweepLegacyBoxes([](const QString &box) { return box == "prefs"; })), 1);
    EXPECT_FALSE(QFile::exists(*boxFolder + "/prefs.tarn"));
}

TEST_F(BoxStorageServiceTest, AHeldLockIsReportedAndTheFileKept) {
    BoxPtr prefs = openProtected("Prefs");
    runTask(prefs->put("a", 1));
    const QByteArray bytes = fileBytes("prefs.tarn");
    // Another running copy: its own registry holds the box open.
    auto otherRegistry = registry;
    // The first registry stays alive in otherRegistry and keeps the box open; the service now
    // works with a new registry that knows nothing of it.
    registry = std::make_shared<tarn::BoxRegistry>();
    service = makeService();
    // A held box comes back as a thrown TarnError on both paths, even from openSensitiveBox, which
    // returns a missing key as a failure result.
    for (auto open : {std::function<void()>([&] { runTask(service->openProtectedBox("Prefs")); }),
                      std::function<void()>([&] { (void)runTask(service->openSensitiveBox("Prefs")); })}) {
        try {
            open();
            ADD_FAILURE() << "opened a box another copy holds";
        } catch (const TarnError &e) {
            EXPECT_EQ(e.kind(), TarnErrorKind::locked);
        }
    }
    // A lock must not be mistaken for an unreadable file, or the other copy's box would be
    // recreated while in use.
    EXPECT_FALSE(logged("Recreating"));
    EXPECT_EQ(fileBytes("prefs.tarn"), bytes);
    runTask(otherRegistry->box("prefs")->close());
}

// ---- deleting, sweeping and resetting ---------------------------------------------------------

TEST_F(BoxStorageServiceTest, SweepCountsOnlyBoxFilesThePredicateAccepts) {
    for (const char *file : {"old_a.tarn", "old_a.tarnc", "old_a.lock", "old_b.tarn", "keep.tarn", "old_c.tarnc",
                             "old_d.txt"})
        writeFile(filePath(file), "x");
    // A folder with a box file's name: it must be neither offered to the predicate nor deleted.
    QDir().mkdir(filePath("old_e.tarn"));
    std::vector<QString> asked;
    const int count = runTask(service->sweepLegacyBoxes([&](const QString &name) {
        asked.push_back(name);
        return name.startsWith("old_");
    }));
    // Counts boxes, not files: old_a goes together with its .tarnc and .lock but counts once, and
    // old_b makes two. old_c has only a .tarnc, so it is never asked about and stays.
    EXPECT_EQ(count, 2);
    // Sorted because the test does not depend on the order in which the folder is listed.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<QString>{"keep", "old_a", "old_b"}));
    const auto left = QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{"keep.tarn", "old_c.tarnc", "old_d.txt", "old_e.tarn"}));
}

TEST_F(BoxStorageServiceTest, SweepWithoutABoxFolderGivesMinusOne) {
    service = std::make_shared<BoxStorageService>(storage, registry, std::make_shared<AppLogger>(),
                                                  [] { return std::optional<QString>(); });
    // -1 keeps "there was no folder to sweep" apart from 0, "nothing matched"; the predicate would
    // accept any name.
    EXPECT_EQ(runTask(service->sweepLegacyBoxes([](const QString &) { return true; })), -1);
    EXPECT_TRUE(logged("Tarn initialization failed: "));
}

TEST_F(BoxStorageServiceTest, DeletingAFallbackBoxDeletesItsFileToo) {
    BoxPtr prefs = openProtected("Prefs");
    runTask(prefs->put("a", 1));
    restart();
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    BoxPtr fallback = openProtected("Prefs");
    // The open box is only the one in memory, but the encrypted file of the earlier run has to go
    // with it. This must work while the key is still unavailable.
    runTask(service->deleteBoxFile("Prefs"));
    EXPECT_FALSE(fallback->isOpen());
    EXPECT_FALSE(QFile::exists(filePath("prefs.tarn")));
    EXPECT_FALSE(logged("Failed to delete box"));
}

TEST_F(BoxStorageServiceTest, ResetForgetsTheKeyAndDeletesTheNamedBoxes) {
    const QByteArray oldKey = runTask(service->loadEncryptionKey()).value();
    BoxPtr prefs = openProtected("Prefs");
    runTask(prefs->put("a", 1));
    auto accounts = runTask(service->openSensitiveBox("CachedAccount_u1")).value();
    runTask(accounts->put("x", "y"));
    // The reset below is not told of Prefs, so its file stays on disk under the old key and is met
    // again at the end.
    runTask(prefs->close());

    runTask(service->resetBoxStorage({"CachedAccount_u1"}));
    EXPECT_FALSE(storedKey());
    EXPECT_FALSE(accounts->isOpen());
    EXPECT_FALSE(QFile::exists(filePath("cachedaccount_u1.tarn")));

    // No restart comes before this, so the reset must have dropped the key from memory as well as
    // from the storage.
    const QByteArray newKey = runTask(service->loadEncryptionKey()).value();
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(openProtected("Prefs")->length(), 0) << "boxes of the old key open empty";
}

TEST_F(BoxStorageServiceTest, ResetGoesOnWhenTheKeyCannotBeDeleted) {
    runTask(service->openSensitiveBox("CachedAccount_u1"));
    // Set after the box is opened, which itself needs the key. The reset then fails to delete the
    // key but still deletes the named box.
    storage->failWith(ProtectedStorageErrorKind::other);
    runTask(service->resetBoxStorage({"CachedAccount_u1"}));
    EXPECT_TRUE(logged("Failed to delete Tarn encryption key during reset: "));
    EXPECT_FALSE(QFile::exists(filePath("cachedaccount_u1.tarn")));
}

// ---- one running copy -------------------------------------------------------------------------

TEST_F(BoxStorageServiceTest, ASecondCopyIsRefusedUntilTheFirstLetsGo) {
    auto first = acquireInstanceLock(folder.path());
    ASSERT_TRUE(first.isSuccess()) << first.failure().message.toStdString();
    auto second = acquireInstanceLock(folder.path());
    ASSERT_TRUE(second.isFailure());
    EXPECT_EQ(second.failure().message, InstanceLock::kAlreadyRunning);
    // The lock lives in the result, so overwriting that with a failure destroys the lock and frees
    // the folder for the next attempt.
    first = resultFailure("released");
    EXPECT_TRUE(acquireInstanceLock(folder.path()).isSuccess());
}

}  // namespace
}  // namespace brevlin
