/*
 * Checks the layer that maps the device's backslash paths onto a folder of the host. Nearly all
 * the tests set up a TempDeviceRoot first and then work through Fs() and the free helpers, while
 * files are planted and results inspected through the root object or directly on the host, so that
 * the layer is not its own witness. They cover lookup without regard to case, wildcards, mounts,
 * file operations and locking. Several deal with what must be refused: paths and links that lead
 * out of the root, writes to read-only mounts, and anything that is not a regular file.
 */
#include "platform/device_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

TEST(DeviceFs, LooksUpEachElementWithoutRegardToCase) {
    test::TempDeviceRoot root;
    root.Put(u"\\TomTom\\Maps\\Zurich\\Cameras.OV2", "abc");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(u"\\tomtom\\MAPS\\zurich\\cameras.ov2", bytes));
    EXPECT_EQ(bytes, "abc");
    // A new file is created under the existing spelling of its folders.
    auto file = Fs().Open(u"\\TOMTOM\\maps\\New.ov2", OpenMode::kCreateTruncate);
    ASSERT_TRUE(file);
    // Asked of the host directly, with the spelling the folders were created with: the new file
    // must land in TomTom/Maps and not in a second folder named TOMTOM.
    EXPECT_TRUE(std::filesystem::exists(root.HostRoot() + "/TomTom/Maps/New.ov2"));
}

// The names use a letter from Latin Extended-A and a Cyrillic word, and the lookup flips the case
// of each letter, so folding that stops at Latin-1 would miss both the folder and the file.
TEST(DeviceFs, FoldsCaseBeyondLatin1) {
    test::TempDeviceRoot root;
    root.Put(u"\\Maps\\\u0160koda\\\u041C\u043E\u0441\u043A\u0432\u0430.ov2", "abc");
    std::string bytes;
    ASSERT_TRUE(
        ReadWholeFile(u"\\MAPS\\\u0160KODA\\\u043C\u041E\u0421\u041A\u0412\u0410.OV2", bytes));
    EXPECT_EQ(bytes, "abc");
    // Wildcard patterns fold case in the same way as plain paths.
    EXPECT_EQ(Fs().Find(u"\\maps\\\u0161koda\\\u043C*.ov2").size(), 1u);
}

TEST(DeviceFs, FindsByWildcardSortedAndWithoutDots) {
    test::TempDeviceRoot root;
    root.Put(u"\\Map\\b.OV2", "1");
    root.Put(u"\\Map\\a.ov2", "22");
    root.Put(u"\\Map\\a.bmp", "");
    root.Put(u"\\Map\\noext", "");
    auto found = Fs().Find(u"\\map\\*.ov2");
    ASSERT_EQ(found.size(), 2u);
    // b.OV2 was put first, so this order comes from sorting and not from creation.
    EXPECT_EQ(found[0].name, u"a.ov2");
    EXPECT_EQ(found[0].size, 2u);
    EXPECT_EQ(found[1].name, u"b.OV2");
    // The pattern *.* also takes noext, which has no dot at all; the four are the files put above,
    // without entries for the folder itself or its parent.
    EXPECT_EQ(Fs().Find(u"\\Map\\*.*").size(), 4u);
    EXPECT_EQ(Fs().Find(u"\\Map\\A.BMP").size(), 1u);
    // A missing folder gives an empty list.
    EXPECT_TRUE(Fs().Find(u"\\Missing\\*.*").empty());
}

TEST(DeviceFs, RefusesPathsThatLeaveTheDeviceRoot) {
    test::TempDeviceRoot root;
    std::string outside = root.HostRoot() + "/../ks-outside-probe";
    // The forms tried are a direct step up, a relative path, a way down and then up twice, and the
    // same with a forward slash, which must count as a separator too.
    for (std::u16string_view path :
         {u"\\..\\ks-outside-probe", u"..\\x", u"\\a\\..\\..\\x", u"\\a/..\\..\\x"}) {
        EXPECT_FALSE(Fs().HostPath(path).has_value()) << std::string(path.begin(), path.end());
        EXPECT_FALSE(Fs().Open(path, OpenMode::kCreateTruncate));
    }
    // A refusal that came after the file had been created would show here.
    EXPECT_FALSE(std::filesystem::exists(outside));
    // Going down and up again inside the root is fine.
    EXPECT_EQ(*Fs().HostPath(u"\\a\\..\\b"), root.HostRoot() + "/b");
}

TEST(DeviceFs, MountsMapFoldersElsewhereAndKeepReadOnlyOnes) {
    test::TempDeviceRoot root;
    // The data folder lies beside the root and not in it, so it is reachable through the mount
    // alone and has to be removed separately at the end.
    std::string data = root.HostRoot() + "-data";
    std::filesystem::create_directories(data);
    {
        std::FILE* f = std::fopen((data + "/Kerbsentry.bmp").c_str(), "wb");
        std::fputs("BM", f);
        std::fclose(f);
    }
    // The last argument makes the mount read-only: creating a file in it and deleting from it are
    // both refused below.
    root.Fs().AddMount(u"\\Program Files\\Kerbsentry", data, true);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(u"\\program files\\KERBSENTRY\\kerbsentry.BMP", bytes));
    EXPECT_EQ(bytes, "BM");
    EXPECT_FALSE(Fs().Open(u"\\Program Files\\Kerbsentry\\x", OpenMode::kWriteOrCreate));
    EXPECT_FALSE(Fs().Delete(u"\\Program Files\\Kerbsentry\\Kerbsentry.bmp"));
    std::filesystem::remove_all(data);
}

TEST(DeviceFs, FileOperations) {
    test::TempDeviceRoot root;
    ASSERT_TRUE(Fs().CreateDirectory(u"\\Folder"));
    {
        auto f = Fs().Open(u"\\Folder\\x.bin", OpenMode::kWriteOrCreate);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Write("hello", 5), 5);
        // Seek returns the new position. Opened for writing, the file can be read as well: from
        // position 1, two bytes of "hello" are "el".
        EXPECT_EQ(f->Seek(1, SeekFrom::kBegin), 1);
        char c[2];
        EXPECT_EQ(f->Read(c, 2), 2);
        EXPECT_EQ(std::string(c, 2), "el");
        EXPECT_EQ(f->Size(), 5);
    }
    EXPECT_FALSE(Fs().Open(u"\\Folder\\missing", OpenMode::kRead));
    EXPECT_FALSE(Fs().Open(u"\\Folder", OpenMode::kRead)) << "a folder is not a file";
    // With true as the last argument an existing target is not overwritten, so the first copy
    // succeeds and the same call repeated fails.
    ASSERT_TRUE(Fs().Copy(u"\\Folder\\x.bin", u"\\Folder\\y.bin", true));
    EXPECT_FALSE(Fs().Copy(u"\\Folder\\x.bin", u"\\Folder\\y.bin", true));
    ASSERT_TRUE(Fs().Rename(u"\\Folder\\y.bin", u"\\Folder\\X.BIN"));  // replaces x.bin
    // The old spelling still finds the file because lookup ignores case.
    EXPECT_EQ(root.Get(u"\\Folder\\x.bin"), "hello");
    EXPECT_FALSE(root.Exists(u"\\Folder\\y.bin"));
    auto attrs = Fs().Attributes(u"\\folder");
    ASSERT_TRUE(attrs);
    EXPECT_TRUE(attrs->isDirectory);
    EXPECT_TRUE(Fs().Delete(u"\\Folder\\x.bin"));
    // The folder is empty by now: y.bin was renamed over x.bin, and that one was just deleted.
    EXPECT_TRUE(Fs().RemoveDirectory(u"\\Folder"));
    EXPECT_FALSE(FileExists(u"\\Folder"));
}

TEST(DeviceFs, ReplaceFilePutsTheNewBytesInPlaceOrLeavesTheOldOnes) {
    test::TempDeviceRoot root;
    root.Put(u"\\Maps\\a.ov2", "old");
    root.Put(u"\\Maps\\a.ov2.new", "new");
    // The target is given in another spelling, and the new bytes must still replace a.ov2 and not
    // appear as a second file beside it.
    ASSERT_TRUE(Fs().ReplaceFile(u"\\Maps\\a.ov2.new", u"\\maps\\A.OV2"));
    EXPECT_EQ(root.Get(u"\\Maps\\a.ov2"), "new");
    EXPECT_FALSE(root.Exists(u"\\Maps\\a.ov2.new"));

    EXPECT_FALSE(Fs().ReplaceFile(u"\\Maps\\missing.new", u"\\Maps\\a.ov2"));
    ASSERT_TRUE(Fs().CreateDirectory(u"\\Maps\\folder.new"));
    EXPECT_FALSE(Fs().ReplaceFile(u"\\Maps\\folder.new", u"\\Maps\\a.ov2"))
        << "only a file takes the place of a file";
    // Two failed calls, one with a missing source and one with a folder, must leave the target as
    // it was.
    EXPECT_EQ(root.Get(u"\\Maps\\a.ov2"), "new");
}

// Every reader of the device goes through Open: none of them may hang on a pipe that no one
// writes to, nor read a device.
TEST(DeviceFs, OpensRegularFilesOnly) {
    test::TempDeviceRoot root;
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a plain
    // open would hang this test.
    ASSERT_EQ(::mkfifo(root.Host(u"\\pipe.ov2").c_str(), 0644), 0);
    // Reached through a link, /dev/zero would deliver bytes without end to a reader that wants the
    // whole file.
    std::filesystem::create_symlink("/dev/zero", root.Host(u"\\device.lng"));
    std::filesystem::create_directory(root.Host(u"\\folder.ov2"));
    for (std::u16string_view path : {u"\\pipe.ov2", u"\\device.lng", u"\\folder.ov2"}) {
        for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadOrCreate, OpenMode::kWriteOrCreate,
                              OpenMode::kCreateTruncate}) {
            EXPECT_FALSE(Fs().Open(path, mode))
                << Utf16ToUtf8(path) << " mode " << static_cast<int>(mode);
        }
    }
    root.Put(u"\\file.ov2", "bytes");
    auto file = Fs().Open(u"\\file.ov2", OpenMode::kRead);
    ASSERT_TRUE(file);
    char got[5];
    EXPECT_EQ(file->Read(got, sizeof got), 5) << "reads block again once the file is open";
}

TEST(DeviceFs, ReportsSymbolicLinks) {
    test::TempDeviceRoot root;
    root.Put(u"\\A\\f", "x");
    // The link points at the folder that holds it. Code that walks folders and follows it would go
    // round in a circle, so Find has to report isLink beside isDirectory.
    ASSERT_EQ(::symlink(root.Host(u"\\A").c_str(), (root.HostRoot() + "/A/loop").c_str()), 0);
    auto found = Fs().Find(u"\\A\\*.*");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[1].isLink);
    EXPECT_TRUE(found[1].isDirectory);
}

TEST(DeviceFs, DeviceRootArgumentAndDefaults) {
    char a0[] = "prog", a1[] = "--device-root", a2[] = "/tmp/dr", a3[] = "dump";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int argc = 4;
    // The option and its value are taken out of argv and argc drops from 4 to 2, so that "dump"
    // moves up to place 1.
    EXPECT_EQ(TakeDeviceRootArgument(argc, argv), "/tmp/dr");
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "dump");

    ::setenv("KERBSENTRY_DEVICE_ROOT", "/tmp/env-root", 1);
    EXPECT_EQ(DefaultDeviceRoot(), "/tmp/env-root");
    ::unsetenv("KERBSENTRY_DEVICE_ROOT");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    // With the program's own variable gone, the root is derived from XDG_DATA_HOME, with
    // kerbsentry/device added.
    EXPECT_EQ(DefaultDeviceRoot(), "/tmp/xdg/kerbsentry/device");
    ::unsetenv("XDG_DATA_HOME");
}

// No path leaves the root through a link: one that leads out is refused for reading and
// writing alike, one that stays inside keeps working for reading, and no file is written
// through a link at all.
TEST(DeviceFs, SymbolicLinksNeverLeadOutOfTheRoot) {
    test::TempDeviceRoot root;
    const std::string outside = root.HostRoot() + "-outside";
    std::filesystem::create_directories(outside);
    { std::ofstream(outside + "/passwd") << "secret"; }
    root.Put(u"\\Maps\\Real\\a.ov2", "inside");
    // Two links lead out, one to a folder and one to a file under a name that looks like a
    // temporary one; Alias and b.ov2 stay inside the root.
    std::filesystem::create_directory_symlink(outside, root.Host(u"\\Maps") + "/evil");
    std::filesystem::create_symlink(outside + "/passwd", root.Host(u"\\Maps") + "/x.ov2.new");
    std::filesystem::create_directory_symlink(root.Host(u"\\Maps\\Real"),
                                              root.Host(u"\\Maps") + "/Alias");
    std::filesystem::create_symlink(root.Host(u"\\Maps\\Real\\a.ov2"),
                                    root.Host(u"\\Maps") + "/b.ov2");

    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(u"\\Maps\\evil\\passwd", bytes)) << "read through a link out";
    EXPECT_FALSE(ReadWholeFile(u"\\MAPS\\EVIL\\passwd", bytes)) << "found without regard to case";
    EXPECT_FALSE(Fs().Attributes(u"\\Maps\\evil\\passwd"));
    EXPECT_TRUE(Fs().Find(u"\\Maps\\evil\\*.*").empty());
    EXPECT_FALSE(Fs().Open(u"\\Maps\\evil\\new.ov2", OpenMode::kCreateTruncate));
    // Checked on the host, since the refusal alone would not show whether a file had been made on
    // the way.
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.ov2"));
    for (OpenMode mode :
         {OpenMode::kWriteOrCreate, OpenMode::kCreateTruncate, OpenMode::kCreateNew}) {
        EXPECT_FALSE(Fs().Open(u"\\Maps\\x.ov2.new", mode)) << static_cast<int>(mode);
    }
    EXPECT_FALSE(WriteWholeFileAtomically(u"\\Maps\\evil\\passwd", "overwritten"));

    ASSERT_TRUE(ReadWholeFile(u"\\Maps\\Alias\\a.ov2", bytes)) << "a link inside the root";
    EXPECT_EQ(bytes, "inside");
    ASSERT_TRUE(ReadWholeFile(u"\\Maps\\b.ov2", bytes));
    EXPECT_EQ(bytes, "inside");
    EXPECT_FALSE(Fs().Open(u"\\Maps\\b.ov2", OpenMode::kWriteOrCreate))
        << "even a link inside is not written through";

    std::string kept;
    std::ifstream(outside + "/passwd") >> kept;
    // The outside file must still hold its first text after the attempts to write through both
    // links.
    EXPECT_EQ(kept, "secret");
    std::filesystem::remove_all(outside);
}

TEST(DeviceFs, TemporaryFilesHaveNamesOfTheirOwn) {
    test::TempDeviceRoot root;
    root.Put(u"\\Maps\\a.ov2", "old");
    std::set<std::u16string> names;
    // The files stay open while the next ones are made, so the three names are in use at the same
    // time and must differ.
    std::vector<std::unique_ptr<File>> open;
    for (int i = 0; i < 3; ++i) {
        std::u16string temporary;
        open.push_back(CreateTemporaryFile(u"\\Maps\\a.ov2", u".new", temporary));
        ASSERT_TRUE(open.back());
        EXPECT_TRUE(temporary.starts_with(u"\\Maps\\a.ov2.")) << Utf16ToUtf8(temporary);
        EXPECT_TRUE(temporary.ends_with(u".new")) << Utf16ToUtf8(temporary);
        names.insert(temporary);
    }
    EXPECT_EQ(names.size(), 3u);
    // Making temporary files beside the target leaves the target itself alone.
    EXPECT_EQ(root.Get(u"\\Maps\\a.ov2"), "old");
    EXPECT_FALSE(Fs().Open(*names.begin(), OpenMode::kCreateNew)) << "a name in use is refused";
}

// The log's lock: a second holder, in another thread with a lock of its own as another process
// would have, waits until the first lets go.
TEST(DeviceFs, LockShutsOutASecondHolderUntilTheFirstLetsGo) {
    test::TempDeviceRoot root;
    root.Put(u"\\Maps\\log", "");
    // Starts out true so that the check below shows that Lock has set it.
    bool busy = true;
    auto first = Fs().Lock(u"\\Maps\\log.lock", busy);
    ASSERT_TRUE(first);
    EXPECT_FALSE(busy);
    std::atomic<bool> released{false};
    std::atomic<bool> secondHadItBeforeRelease{false};
    std::atomic<bool> secondHadIt{false};
    std::thread second([&] {
        bool waited = true;
        auto lock = Fs().Lock(u"\\Maps\\log.lock", waited);
        secondHadIt = lock != nullptr;
        // Evaluated once the lock is held: if released is still false then, the second holder got
        // in too early.
        secondHadItBeforeRelease = lock != nullptr && !released;
    });
    // Gives the second thread time to reach Lock and wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the lock is let go. The other way round, the second thread could take the lock
    // properly and still read false.
    released = true;
    first.reset();
    second.join();
    EXPECT_TRUE(secondHadIt);
    EXPECT_FALSE(secondHadItBeforeRelease);
    // A lock that cannot be made gives null with busy false, which tells a failure apart from a
    // lock that someone else holds.
    EXPECT_FALSE(Fs().Lock(u"\\Maps\\missing\\log.lock", busy)) << "no folder for the lock file";
    EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace ks
