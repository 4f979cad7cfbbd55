/*
 * Runs the registry calls against a database under a temporary device root, from plain reads and
 * writes up to atomic batches, file permissions and a process killed in mid-save. Changes made
 * through a handle stay pending until RegCloseKey commits them, so the tests close a writing key
 * before they look at its values through another handle. Each test sets up a TempDeviceRoot before
 * its first registry call, which gives it a registry of its own. CloseRegistry drops the
 * connection shared by all handles, which matters most around fork.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/temp_device_root.h"

namespace ks {
namespace {

constexpr std::u16string_view kAppKey = u"Software\\Kerbsentry Software\\Kerbsentry";

// The result code is passed on, so a test can check it or leave it when the write is mere setup.
// Success means the change is pending on this handle, not that it is stored.
long SetDword(RegKey key, std::u16string_view name, std::uint32_t v) {
    return RegSetValue(key, name, kRegDword, &v, sizeof v);
}

long SetText(RegKey key, std::u16string_view name, std::u16string_view text) {
    // The copy is needed because a string_view carries no terminator, while a text value is stored
    // with one and its byte count includes it.
    std::u16string withZero(text);
    withZero.push_back(u'\0');
    return RegSetValue(key, name, kRegSz, withZero.data(),
                       static_cast<std::uint32_t>(withZero.size() * sizeof(char16_t)));
}

// Opens a handle of its own for each call, so it reports committed state and not what another open
// handle still holds back. A key that does not open, an absent value and a value of another type
// all come back as `missing`; pass a number the value cannot hold when the difference matters.
std::uint32_t GetDword(RegKey parent, std::u16string_view path, std::u16string_view name,
                       std::uint32_t missing) {
    RegKey key = kRegNoKey;
    if (RegOpenKey(parent, path, RegAccess::kRead, &key) != kRegOk) {
        return missing;
    }
    std::uint32_t v = 0;
    std::uint32_t type = 0;
    // Goes in as the buffer's capacity and comes out as the value's size. A value longer than 4
    // bytes makes the query fail and so also ends as `missing`.
    std::uint32_t size = sizeof v;
    long rc = RegQueryValue(key, name, &type, &v, &size);
    RegCloseKey(key);
    return rc == kRegOk && type == kRegDword ? v : missing;
}

TEST(Registry, CreatesWritesAndReadsBackWithoutRegardToCase) {
    test::TempDeviceRoot root;
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, kAppKey, &key), kRegOk);
    EXPECT_EQ(SetDword(key, u"DetectionInterval", 1500), kRegOk);
    EXPECT_EQ(SetText(key, u"ProxyServer", u"proxy.example"), kRegOk);
    const std::uint8_t blob[] = {0, 1, 2, 0xff};
    EXPECT_EQ(RegSetValue(key, u"Blob", kRegBinary, blob, sizeof blob), kRegOk);
    // The writer sees its own changes before they are committed, other handles do not.
    EXPECT_EQ(GetDword(key, u"", u"DetectionInterval", 0), 0u) << "reopened key sees nothing yet";
    std::uint32_t v = 0, size = sizeof v, type = 0;
    EXPECT_EQ(RegQueryValue(key, u"detectioninterval", &type, &v, &size), kRegOk);
    EXPECT_EQ(v, 1500u);
    ASSERT_EQ(RegCloseKey(key), kRegOk);

    // Path and name are spelled in a different case than at creation, so both lookups have to
    // ignore case to find 1500.
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"SOFTWARE\\kerbsentry software\\KERBSENTRY",
                       u"DETECTIONINTERVAL", 0),
              1500u);
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, kAppKey, RegAccess::kRead, &key), kRegOk);
    char16_t text[64] = {};
    // Each query overwrites size with the length of the value it found, so it must be set to the
    // new buffer's capacity before the next one.
    size = sizeof text;
    ASSERT_EQ(RegQueryValue(key, u"ProxyServer", &type, text, &size), kRegOk);
    EXPECT_EQ(type, kRegSz);
    // The 13 characters of the text plus the terminator make 14 units of 2 bytes, 28 in all.
    EXPECT_EQ(size, 14u * 2);
    EXPECT_EQ(std::u16string(text), u"proxy.example");
    std::uint8_t back[8] = {};
    size = sizeof back;
    ASSERT_EQ(RegQueryValue(key, u"Blob", &type, back, &size), kRegOk);
    EXPECT_EQ(type, kRegBinary);
    ASSERT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(back, blob, sizeof blob), 0);
    // A key opened for reading changes nothing.
    EXPECT_EQ(SetDword(key, u"X", 1), kRegAccessDenied);
    EXPECT_EQ(RegDeleteValue(key, u"Blob"), kRegAccessDenied);
    RegCloseKey(key);
    // The other root is a separate tree.
    EXPECT_EQ(RegOpenKey(kHkeyLocalMachine, kAppKey, RegAccess::kRead, &key), kRegNotFound);
}

TEST(Registry, ValueThatDoesNotFitTheBufferFailsAndReportsItsSize) {
    test::TempDeviceRoot root;
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, kAppKey, &key), kRegOk);
    SetText(key, u"Port254", std::u16string(254, u'x'));  // 510 bytes with the zero
    SetText(key, u"Port255", std::u16string(255, u'x'));  // 512 bytes
    SetDword(key, u"Dword", 7);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, kAppKey, RegAccess::kRead, &key), kRegOk);

    // One query: capacity is the size passed in, sizeAfter what the call leaves there. A value
    // that is too long reports the size it needs, while a missing value leaves the number as it
    // was, here 16.
    struct Case {
        const char* legend;
        std::u16string_view name;
        std::uint32_t capacity;
        long result;
        std::uint32_t sizeAfter;
    };
    const Case cases[] = {
        {"fits exactly", u"Port254", 510, kRegOk, 510},
        {"one character too long", u"Port255", 510, kRegMoreData, 512},
        {"dword in a 16-byte buffer", u"Dword", 16, kRegOk, 4},
        {"dword in 3 bytes", u"Dword", 3, kRegMoreData, 4},
        {"missing value", u"Nothing", 16, kRegNotFound, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The 8 extra bytes are a guard zone, and the 0xAA fill makes a write visible both there
        // and inside the buffer.
        std::vector<std::uint8_t> buffer(c.capacity + 8, 0xAA);
        std::uint32_t size = c.capacity;
        EXPECT_EQ(RegQueryValue(key, c.name, nullptr, buffer.data(), &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.result == kRegMoreData) {
            // The stored values begin with the byte 0x78 (the letter x) or 7, never 0xAA, so even
            // a partial copy would show in the first byte.
            EXPECT_EQ(buffer[0], 0xAA) << "nothing is copied";
        }
        EXPECT_EQ(buffer[c.capacity], 0xAA) << "nothing beyond the capacity";
    }
    std::uint32_t size = 0;
    // A null buffer asks only for the length. It succeeds with size 0, whereas a real buffer that
    // is too small gives kRegMoreData.
    EXPECT_EQ(RegQueryValue(key, u"Port255", nullptr, nullptr, &size), kRegOk) << "size query";
    EXPECT_EQ(size, 512u);
    RegCloseKey(key);
}

TEST(Registry, RejectsBadArgumentsAndHandles) {
    test::TempDeviceRoot root;
    std::uint32_t v = 1;
    RegKey key = kRegNoKey;
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"Missing\\Key", RegAccess::kRead, &key), kRegNotFound);
    EXPECT_EQ(key, kRegNoKey);
    EXPECT_EQ(RegOpenKey(12345, u"", RegAccess::kRead, &key), kRegInvalidHandle);
    EXPECT_EQ(RegCloseKey(12345), kRegInvalidHandle);
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"K", &key), kRegOk);
    // A DWORD must be exactly 4 bytes long, so 2 is refused although the pointer is valid.
    EXPECT_EQ(RegSetValue(key, u"D", kRegDword, &v, 2), kRegInvalidArgument);
    // Binary data may have any length, but a null pointer with a length above zero has nothing to
    // read from.
    EXPECT_EQ(RegSetValue(key, u"D", kRegBinary, nullptr, 2), kRegInvalidArgument);
    EXPECT_EQ(RegDeleteValue(key, u"None"), kRegNotFound);
    RegCloseKey(key);
    // The variable still holds the old handle number after the close. The size pointer is null
    // too, yet the result shows that the handle is what gets reported.
    EXPECT_EQ(RegQueryValue(key, u"D", nullptr, nullptr, nullptr), kRegInvalidHandle) << "closed";
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, u""), kRegInvalidArgument) << "a root stays";
}

TEST(Registry, EnumeratesSubkeysAndValuesAndDeletesTrees) {
    test::TempDeviceRoot root;
    RegKey key = kRegNoKey;
    // Creating a key also creates the missing parents App and Types. The names are made out of
    // order, so the sorted listing below cannot come from the order of creation.
    for (auto path : {u"App\\Types\\Type1", u"App\\Types\\Type0", u"App\\Types\\type10"}) {
        ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, path, &key), kRegOk);
        SetDword(key, u"ID", 1);
        RegCloseKey(key);
    }
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"App\\Types", &key), kRegOk);
    SetDword(key, u"Count", 3);
    SetDword(key, u"NonSyncableTypeID", 0);
    SetDword(key, u"Gone", 0);
    // Removes a value that this same handle set and has not committed yet, under another spelling
    // of its name.
    EXPECT_EQ(RegDeleteValue(key, u"gone"), kRegOk);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"App\\Types", RegAccess::kRead, &key), kRegOk);
    std::vector<std::u16string> names;
    std::u16string name;
    // Indices run from 0 without gaps, and the first result other than kRegOk ends the walk.
    for (std::uint32_t i = 0; RegEnumKey(key, i, &name) == kRegOk; ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Type0", u"Type1", u"type10"}));
    names.clear();
    std::uint32_t type = 0;
    for (std::uint32_t i = 0; RegEnumValue(key, i, &name, &type) == kRegOk; ++i) {
        names.push_back(name);
        EXPECT_EQ(type, kRegDword);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Count", u"NonSyncableTypeID"}));
    RegCloseKey(key);

    // A key being written enumerates its own pending changes.
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"App\\Types", RegAccess::kWrite, &key), kRegOk);
    // Count and NonSyncableTypeID are committed at this point. Taking one away and adding another
    // on the open handle must give the merged, sorted list before anything is stored.
    EXPECT_EQ(RegDeleteValue(key, u"COUNT"), kRegOk);
    SetDword(key, u"Added", 1);
    names.clear();
    for (std::uint32_t i = 0; RegEnumValue(key, i, &name, &type) == kRegOk; ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Added", u"NonSyncableTypeID"}));
    RegCloseKey(key);

    // Deleting a key takes its whole subtree along, so Type0 is gone as well, while the parent App
    // stays and is left without subkeys.
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, u"app\\types"), kRegOk);
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"App\\Types\\Type0", RegAccess::kRead, &key),
              kRegNotFound);
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"App", RegAccess::kRead, &key), kRegOk);
    EXPECT_EQ(RegEnumKey(key, 0, &name), kRegNoMoreItems);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, u"App\\Types"), kRegNotFound);
}

TEST(Registry, BatchIsAllOrNothing) {
    test::TempDeviceRoot root;
    std::uint32_t one = 1;
    std::vector<RegChange> good(2);
    // No root is set for this change; the read below finds the value under the current user, which
    // is therefore the default root.
    good[0].kind = RegChange::Kind::kSetValue;
    good[0].path = u"A";
    good[0].name = u"V";
    good[0].type = kRegDword;
    good[0].data.assign(reinterpret_cast<std::uint8_t*>(&one),
                        reinterpret_cast<std::uint8_t*>(&one) + 4);
    good[1].kind = RegChange::Kind::kCreateKey;
    good[1].root = kHkeyLocalMachine;
    good[1].path = u"B\\C";
    ASSERT_EQ(RegApplyChanges(good), kRegOk);
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"A", u"V", 0), 1u);

    auto bad = good;
    // This change is valid and comes first. If the batch were applied step by step, V would read 2
    // after the failure instead of 1.
    bad[0].data = {2, 0, 0, 0};
    bad.push_back(bad[0]);
    bad.back().data = {1, 2};  // a DWORD of 2 bytes spoils the whole batch
    EXPECT_EQ(RegApplyChanges(bad), kRegInvalidArgument);
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"A", u"V", 0), 1u);
}

// A key opened for reading reads its values once, and a batch skips values already stored as
// given: neither may hide a change.
TEST(Registry, ReadHandlesAndBatchesStillSeeEveryChange) {
    test::TempDeviceRoot root;
    // Builds a change that sets a DWORD under the default root. The number goes into the lowest
    // byte, so 7 becomes the bytes 7, 0, 0, 0.
    auto dword = [](std::u16string path, std::u16string name, std::uint8_t value) {
        RegChange c;
        c.kind = RegChange::Kind::kSetValue;
        c.path = std::move(path);
        c.name = std::move(name);
        c.type = kRegDword;
        c.data = {value, 0, 0, 0};
        return c;
    };
    ASSERT_EQ(RegApplyChanges(
                  {dword(u"A\\B", u"V", 1), dword(u"A\\B", u"W", 1), dword(u"A\\B", u"U", 1)}),
              kRegOk);

    RegKey parent = kRegNoKey;
    RegKey reader = kRegNoKey;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"A", RegAccess::kRead, &parent), kRegOk);
    ASSERT_EQ(RegOpenKey(parent, u"b", RegAccess::kRead, &reader), kRegOk) << "below a reader";
    std::uint32_t v = 0, size = sizeof v, type = 0;
    // This first query makes the reader load its values. Without it the checks further down could
    // not catch a reader that keeps serving an old copy.
    ASSERT_EQ(RegQueryValue(reader, u"V", &type, &v, &size), kRegOk);
    EXPECT_EQ(v, 1u);

    // The same bytes under a new case of the name, the same bytes as another type, a value set
    // twice ending where it was, a new value.
    RegChange binary = dword(u"A\\B", u"W", 1);
    binary.type = kRegBinary;
    // U is stored as 1, goes to 7 and back to 1 within the batch. Comparing the last write with
    // the value from before the batch would skip it and leave 7.
    ASSERT_EQ(RegApplyChanges({dword(u"A\\B", u"v", 1), binary, dword(u"A\\B", u"U", 7),
                               dword(u"A\\B", u"U", 1), dword(u"a\\b", u"X", 3)}),
              kRegOk);
    std::u16string name;
    // Sorted without regard to case the names are U, v, W, X, so index 1 is the value whose
    // spelling changed. Sorted by raw character codes, v would come last.
    ASSERT_EQ(RegEnumValue(reader, 1, &name, &type), kRegOk);
    EXPECT_EQ(name, u"v");
    // size needs no reset through these queries, because every value read holds 4 bytes and leaves
    // it at 4.
    ASSERT_EQ(RegQueryValue(reader, u"W", &type, &v, &size), kRegOk);
    EXPECT_EQ(type, kRegBinary);
    ASSERT_EQ(RegQueryValue(reader, u"U", &type, &v, &size), kRegOk);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(RegQueryValue(reader, u"X", &type, &v, &size), kRegOk) << "committed meanwhile";
    EXPECT_EQ(v, 3u);

    RegKey writer = kRegNoKey;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"A\\B", RegAccess::kWrite, &writer), kRegOk);
    ASSERT_EQ(SetDword(writer, u"V", 9), kRegOk);
    ASSERT_EQ(RegCloseKey(writer), kRegOk);
    ASSERT_EQ(RegQueryValue(reader, u"V", &type, &v, &size), kRegOk);
    EXPECT_EQ(v, 9u) << "a key closed after writing";

    RegChange drop;
    drop.kind = RegChange::Kind::kDeleteKey;
    drop.path = u"A\\B";
    // V already holds 9, so its write has nothing to store, but the delete that follows must still
    // remove it. Y then creates the key again, which shows that changes take effect in the order
    // given.
    ASSERT_EQ(RegApplyChanges({dword(u"A\\B", u"V", 9), drop, dword(u"A\\B", u"Y", 4)}), kRegOk);
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"A\\B", u"V", 0), 0u) << "gone with its key";
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"A\\B", u"Y", 0), 4u) << "in the key made anew";
    RegCloseKey(reader);
    RegCloseKey(parent);
}

TEST(Registry, DatabaseAndItsCompanionFilesAreOwnerOnly) {
    test::TempDeviceRoot root;
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyLocalMachine, u"Secret", &key), kRegOk);
    SetText(key, u"Code", u"1234");
    ASSERT_EQ(RegCloseKey(key), kRegOk);
    EXPECT_EQ(RegistryDatabasePath(), root.HostRoot() + "/registry.db");
    int checked = 0;
    // Not every companion file has to exist, so absent ones are skipped and the found ones
    // counted. The loop runs before CloseRegistry because SQLite normally removes the -wal and
    // -shm files when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat st {};
        std::string path = root.HostRoot() + "/registry.db" + suffix;
        if (::stat(path.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
            ++checked;
        }
    }
    EXPECT_GE(checked, 2) << "database and write-ahead log";
    CloseRegistry();
}

TEST(Registry, ALinkInPlaceOfTheDatabaseIsNotFollowed) {
    test::TempDeviceRoot root;
    // This path lies beside the root directory, not inside it, so the test removes the file itself
    // at the end.
    std::string outside = root.HostRoot() + ".outside";
    {
        std::FILE* f = std::fopen(outside.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not ours", f);
        std::fclose(f);
    }
    ::chmod(outside.c_str(), 0644);
    // The link has to be there before the first registry call, since that call opens the database.
    std::filesystem::create_symlink(outside, root.HostRoot() + "/registry.db");
    RegKey key = kRegNoKey;
    EXPECT_EQ(RegCreateKey(kHkeyCurrentUser, u"A", &key), kRegStorageFailed);
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    // An unchanged mode shows that setting owner-only permissions did not reach through the link.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The 8 bytes are the text "not ours"; a database created through the link would have changed
    // the size.
    EXPECT_EQ(st.st_size, 8);
    CloseRegistry();
    std::filesystem::remove(outside);
}

TEST(Registry, CanLiveInMemory) {
    test::TempDeviceRoot root;
    // SQLite takes this name as a database held in memory, which lasts as long as its connection
    // and not just as long as one key handle.
    SetRegistryDatabase(":memory:");
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"Mem", &key), kRegOk);
    SetDword(key, u"V", 5);
    ASSERT_EQ(RegCloseKey(key), kRegOk);
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"Mem", u"V", 0), 5u);
    SetRegistryDatabase("");
    EXPECT_EQ(GetDword(kHkeyCurrentUser, u"Mem", u"V", 0), 0u) << "back on the device root";
    // The name must not have been taken for a path, which would have left a file of that name in
    // the working directory.
    EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

TEST(Registry, FollowsTheDeviceRootWhenItChanges) {
    RegKey key = kRegNoKey;
    {
        test::TempDeviceRoot first;
        ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"First", &key), kRegOk);
        RegCloseKey(key);
    }
    test::TempDeviceRoot second;
    // The key was stored under the first root. Finding it here would mean that the connection to
    // the old database was still in use.
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"First", RegAccess::kRead, &key), kRegNotFound);
    // Even the failed open has created the database under the new root.
    EXPECT_TRUE(std::filesystem::exists(second.HostRoot() + "/registry.db"));
}

// A child process saves and is killed with SIGKILL: a completed save is there afterwards, a
// save still open when the kill came leaves the previous values.
TEST(Registry, SaveSurvivesAKillAndAHalfSaveLeavesThePreviousValues) {
    // expected applies to both A and B, since a save must replace the two together or not at all.
    struct Case {
        const char* legend;
        bool closeBeforeKill;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"completed save, killed right after", true, 2},
        {"killed halfway through the save", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        test::TempDeviceRoot root;
        RegKey key = kRegNoKey;
        ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, kAppKey, &key), kRegOk);
        SetDword(key, u"A", 1);
        SetDword(key, u"B", 1);
        ASSERT_EQ(RegCloseKey(key), kRegOk);
        CloseRegistry();  // the child must not share our connection

        // The pipe tells the parent when the child has finished its writes. Without it the kill
        // could come before the save had even begun.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RegKey k = kRegNoKey;
            // The child leaves through _exit so that it runs neither the destructors nor the test
            // framework's exit code it inherited, which belong to the parent.
            if (RegCreateKey(kHkeyCurrentUser, kAppKey, &k) != kRegOk)
                ::_exit(3);
            SetDword(k, u"A", 2);
            SetDword(k, u"B", 2);
            if (c.closeBeforeKill && RegCloseKey(k) != kRegOk)
                ::_exit(4);
            char done = 1;
            (void)!::write(ready[1], &done, 1);
            // Waits with the handle in its present state until the kill arrives. SIGKILL cannot be
            // caught, so no cleanup gets a chance to commit or undo the pending values.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        // The parent has closed its own write end, so if the child exits early the read returns 0
        // instead of blocking for good.
        ASSERT_EQ(::read(ready[0], &done, 1), 1) << "the child failed before its signal";
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Confirms that the child died by the signal and did not leave through one of its error
        // exits.
        ASSERT_TRUE(WIFSIGNALED(status));

        // Both values are read from the database the child left behind. One at 2 and the other at
        // 1 would mean a torn save.
        EXPECT_EQ(GetDword(kHkeyCurrentUser, kAppKey, u"A", 0), c.expected);
        EXPECT_EQ(GetDword(kHkeyCurrentUser, kAppKey, u"B", 0), c.expected);
        CloseRegistry();
    }
}

}  // namespace
}  // namespace ks
