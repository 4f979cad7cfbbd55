/*
 * Exercises the recorded POI log from the bytes of one entry up to merges with other writers.
 * Tests that touch files build a MapRoot first, because the log functions take only a folder and a
 * name and work on the current file system. Entries come from Entry(i), go through a Log to disk,
 * and are read back and compared by typeID or byte for byte. Fault-injecting and counting file
 * systems are laid over the root to show that a failed step leaves the old log in place and that
 * writes take the intended route.
 */
#include "data/recorded_poi_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/scrambler.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/fault_injecting_fs.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

constexpr std::u16string_view kMap = u"\\TomTom\\Maps\\Demo\\";
const std::u16string kLog = std::u16string(kMap) + std::u16string(kRecordedPoiLogName);

// The same i gives the same entry, and different i differ in typeID, position and the seventh time
// field. Entry(3) is a removal with typeID 103 at 850003, -4700003. typeIndex stays 0 from the
// empty braces, which matters where a test sets it to something else to show that it is not
// compared.
RecordedPoi Entry(int i) {
    RecordedPoi e{};
    e.time = SystemTime{2026, 12, 2, 22, 12, 30, static_cast<std::uint16_t>(i), 7};
    e.action = i % 2 == 0 ? kRecordedPoiAdded : kRecordedPoiRemoved;
    e.typeID = 100 + i;
    e.longitude = 850000 + i;
    e.latitude = -4700000 - i;
    return e;
}

// A device root with the map folder in place.
struct MapRoot : test::TempDeviceRoot {
    MapRoot() { std::filesystem::create_directories(Host(kMap)); }
};

// Owns one item list for its whole life. Copying is deleted because two owners would destroy the
// same list twice.
struct Log {
    Log() : list(ItemListCreate<RecordedPoi>(kRecordedPoiLogShape)) {}
    // Delegating to Log() creates the list before the loop appends to it.
    explicit Log(int entries) : Log() {
        for (int i = 0; i < entries; ++i)
            ItemListAppend(list, Entry(i));
    }
    ~Log() { ItemListDestroy(list); }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    int Read() { return ReadRecordedPois(kMap, kRecordedPoiLogName, list); }
    int Write() const { return WriteRecordedPois(kMap, kRecordedPoiLogName, list); }
    std::vector<std::int32_t> TypeIds() const {
        std::vector<std::int32_t> ids;
        for (int i = 0; i < ItemListCount(list); ++i)
            ids.push_back(ItemListAt(list, i)->typeID);
        return ids;
    }
    ItemList<RecordedPoi>* list;
};

// Turns Entry() indices into the typeIDs those entries carry, so {0, 1} becomes {100, 101}.
std::vector<std::int32_t> Ids(std::initializer_list<int> indices) {
    std::vector<std::int32_t> ids;
    for (int i : indices)
        ids.push_back(100 + i);
    return ids;
}

// Block k of the file, unscrambled.
std::string Block(const std::string& file, std::size_t k, int row) {
    std::string block = file.substr(k * kRecordedPoiBytes, kRecordedPoiBytes);
    // The same Scramble call that hides a block also restores it, provided the row is the one used
    // when writing.
    Scramble(block.data(), static_cast<int>(block.size()), row);
    return block;
}

// Reads four bytes as a little-endian number, highest byte first: 60 B7 47 00 gives 0x0047B760.
// The caller must leave at least four bytes from the offset on.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

// Bytes are added as unsigned char, so 0xFF counts 255; as a signed char it would count -1 and the
// sum would not match the trailer.
std::uint32_t Sum(const std::string& bytes) {
    std::uint32_t sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    return sum;
}

TEST(RecordedPoiLog, EntryBytesAreLittleEndianInFieldOrder) {
    RecordedPoi e{};
    e.time = SystemTime{0x07EA, 12, 2, 22, 13, 45, 59, 0x0123};
    e.action = 2;
    e.typeID = 0x01020304;
    e.typeIndex = 9;
    e.longitude = -2;
    e.latitude = 4700000;  // 0x0047B760
    std::uint8_t bytes[kRecordedPoiBytes];
    EncodeRecordedPoi(e, bytes);
    // Eight 16-bit time fields take the first 16 bytes, then five 32-bit fields follow: action,
    // typeID, typeIndex, longitude and latitude, 36 bytes in all. A typeID of 0x01020304 has four
    // different bytes, so a swapped order would show, and -2 checks the two's complement form FE
    // FF FF FF.
    const std::vector<std::uint8_t> expected = {
        0xEA, 0x07, 12,   0, 2,    0,    22,   0,    13,   0,    45,   0,
        59,   0,    0x23, 1, 2,    0,    0,    0,    0x04, 0x03, 0x02, 0x01,
        9,    0,    0,    0, 0xFE, 0xFF, 0xFF, 0xFF, 0x60, 0xB7, 0x47, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + sizeof bytes), expected);
    RecordedPoi back = DecodeRecordedPoi(bytes);
    // Comparing the whole struct covers typeIndex too, which is stored although the merging
    // functions ignore it.
    EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
}

// An empty list gets no trailer block, so the file has length zero and reads back as 0 entries,
// not as a bad checksum. The 80 old bytes show that earlier content is really replaced.
TEST(RecordedPoiLog, EmptyListWritesAnEmptyFile) {
    MapRoot root;
    root.Put(kLog, std::string(80, 'x'));
    Log empty;
    EXPECT_EQ(empty.Write(), 1);
    EXPECT_TRUE(root.Exists(kLog));
    EXPECT_EQ(root.Get(kLog), "");
    EXPECT_EQ(empty.Read(), 0);
}

TEST(RecordedPoiLog, BlocksAreScrambledByRowAndTrailerHoldsTheSum) {
    struct Case {
        const char* legend;
        int entries;
        // The row is the block's index modulo 4, and the trailer counts as a block. After three
        // entries it is block 3, row 3; after five it is block 5, row 1.
        int trailerRow;
    };
    for (const Case& c : {Case{"three entries", 3, 3}, Case{"five entries wrap the rows", 5, 1}}) {
        SCOPED_TRACE(c.legend);
        MapRoot root;
        Log log(c.entries);
        ASSERT_EQ(log.Write(), 1);
        const std::string file = root.Get(kLog);
        ASSERT_EQ(file.size(), kRecordedPoiBytes * (c.entries + 1));
        std::string plainEntries;
        for (int k = 0; k < c.entries; ++k) {
            std::uint8_t expected[kRecordedPoiBytes];
            EncodeRecordedPoi(Entry(k), expected);
            std::string plain = Block(file, k, k % 4);
            EXPECT_EQ(plain, std::string(reinterpret_cast<char*>(expected), sizeof expected))
                << "block " << k;
            plainEntries += plain;
        }
        std::string trailer = Block(file, c.entries, c.trailerRow);
        // The checksum is taken over the plain entry bytes, before scrambling, and leaves out the
        // trailer itself.
        EXPECT_EQ(U32At(trailer, kRecordedPoiChecksumOffset), Sum(plainEntries));
        // With the four checksum bytes blanked, the rest of the trailer must be zero too.
        trailer.replace(kRecordedPoiChecksumOffset, 4, 4, '\0');
        EXPECT_EQ(trailer, std::string(kRecordedPoiBytes, '\0'));

        Log back;
        EXPECT_EQ(back.Read(), c.entries);
        for (int k = 0; k < c.entries; ++k) {
            RecordedPoi want = Entry(k);
            EXPECT_EQ(std::memcmp(ItemListAt(back.list, k), &want, sizeof want), 0) << k;
        }
    }
}

TEST(RecordedPoiLog, AnyChangedByteFailsTheChecksumAndLeavesTheListAsItWas) {
    MapRoot root;
    ASSERT_EQ(Log(3).Write(), 1);
    const std::string good = root.Get(kLog);
    // Every byte of the entries and of the checksum field.
    std::vector<std::size_t> offsets;
    // Three entries give 108 offsets, and the checksum field adds four more. The trailer's other
    // bytes are not tried here.
    for (std::size_t i = 0; i < 3 * kRecordedPoiBytes; ++i)
        offsets.push_back(i);
    for (std::size_t i = 0; i < 4; ++i)
        offsets.push_back(3 * kRecordedPoiBytes + kRecordedPoiChecksumOffset + i);
    for (std::size_t at : offsets) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        root.Put(kLog, bad);
        // The entry already in the list shows that a failed read neither clears it nor adds the
        // entries decoded before the sum was checked.
        Log log(1);  // holds one entry already
        EXPECT_EQ(log.Read(), kLogBadChecksum) << "byte " << at;
        EXPECT_EQ(log.TypeIds(), Ids({0})) << "byte " << at;
    }
}

// The reader counts whole 36-byte blocks and takes the last one as the trailer. The good log has
// 108 bytes, so a tail of 20 or 35 still leaves three blocks. A tail of 36 makes a fourth, which
// is then taken for the trailer while the real trailer is counted as an entry.
TEST(RecordedPoiLog, ReadsWhatIsThere) {
    struct Case {
        const char* legend;
        std::string bytes;  // appended to a good log of two entries
        int result;
    };
    MapRoot root;
    ASSERT_EQ(Log(2).Write(), 1);
    const std::string good = root.Get(kLog);
    for (const Case& c :
         {Case{"a 20-byte tail is ignored", std::string(20, 'z'), 2},
          Case{"a 35-byte tail is ignored", std::string(35, 'z'), 2},
          Case{"a whole extra block is a bad trailer", std::string(36, 'z'), kLogBadChecksum}}) {
        SCOPED_TRACE(c.legend);
        root.Put(kLog, good + c.bytes);
        Log log;
        EXPECT_EQ(log.Read(), c.result);
    }
    // No whole block means no entries, which is a result of 0 and not an error.
    root.Put(kLog, std::string(20, 'q'));
    Log shortFile;
    EXPECT_EQ(shortFile.Read(), 0) << "shorter than a block";
    // With the trailer gone, the second entry stands in its place and its bytes do not match the
    // sum.
    root.Put(kLog, good.substr(0, kRecordedPoiBytes * 2));
    Log noTrailer;
    EXPECT_EQ(noTrailer.Read(), kLogBadChecksum) << "trailer cut off";
}

// A missing file has its own result, distinct from the 0 of an empty log, so callers can tell the
// two apart.
TEST(RecordedPoiLog, MissingLogCannotBeOpened) {
    MapRoot root;
    Log log;
    EXPECT_EQ(log.Read(), kLogCannotOpen);
}

TEST(RecordedPoiLog, FailedWriteLeavesTheOldLog) {
    struct Case {
        const char* legend;
        // Bytes that may be written before writes fail. Five entries and their trailer need 216,
        // so 50 ends inside the second block and 144 ends after the fourth.
        std::int64_t writeBudget;
        bool failRename;
        bool failOpen;
    };
    for (const Case& c : {Case{"write stops inside a block", 50, false, false},
                          Case{"write stops before the trailer", 4 * 36, false, false},
                          Case{"rename fails", -1, true, false},
                          Case{"temporary file cannot be created", -1, false, true}}) {
        SCOPED_TRACE(c.legend);
        MapRoot root;
        ASSERT_EQ(Log(2).Write(), 1);
        const std::string good = root.Get(kLog);
        {
            // The faults live only in this inner block and are gone when the folder is inspected
            // below.
            test::FaultInjectingFs faults(root.Fs());
            faults.FailWritesAfter(c.writeBudget);
            faults.FailRenames(c.failRename);
            faults.FailOpensForWriting(c.failOpen);
            EXPECT_EQ(Log(5).Write(), 0);
            // An append rewrites the log as well, so it must fail as a full write does and keep
            // the two old entries.
            EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(9)), 0);
        }
        EXPECT_EQ(root.Get(kLog), good);
        // New content is prepared under a name ending in .new, and a failed write has to remove it
        // again.
        EXPECT_TRUE(root.Fs().Find(std::u16string(kMap) + u"*.new").empty())
            << "no temporary file is left";
    }
}

// An append to a missing log starts a new one. Neither that case nor a good log may produce a
// damaged copy.
TEST(RecordedPoiLog, AppendAddsAtTheEnd) {
    MapRoot root;
    EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(0)), 1) << "no log yet";
    EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(1)), 1);
    Log log;
    EXPECT_EQ(log.Read(), 2);
    EXPECT_EQ(log.TypeIds(), Ids({0, 1}));
    EXPECT_TRUE(root.Fs().Find(std::u16string(kMap) + u"*.damaged*").empty());
}

TEST(RecordedPoiLog, AppendKeepsEachDamagedLogAside) {
    MapRoot root;
    // It must be longer than one block: anything shorter would read as an empty log and would not
    // be set aside.
    const std::string first = "first damaged log, forty bytes long......";
    const std::string second(72, 's');
    root.Put(kLog, first);
    EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(0)), 1);
    root.Put(kLog, second);
    EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(1)), 1);

    // The first copy has no number and the next one is called .damaged2, so a later damaged log
    // does not overwrite an earlier one.
    EXPECT_EQ(root.Get(kLog + u".damaged"), first);
    EXPECT_EQ(root.Get(kLog + u".damaged2"), second);
    Log log;
    EXPECT_EQ(log.Read(), 1);
    // Entry 0 went into the log that was then overwritten with damaged bytes, so the fresh log
    // holds entry 1 alone.
    EXPECT_EQ(log.TypeIds(), Ids({1}));
}

// Keeping the damaged bytes comes before recording the new entry: if they cannot be moved away,
// the append returns 0 and changes nothing.
TEST(RecordedPoiLog, ADamagedLogThatCannotBeKeptAsideIsNotReplaced) {
    struct Case {
        const char* legend;
        bool everyNameTaken;
        bool failRename;
    };
    for (const Case& c :
         {Case{"every damaged name taken", true, false}, Case{"the move fails", false, true}}) {
        SCOPED_TRACE(c.legend);
        MapRoot root;
        const std::string damaged(40, 'd');
        root.Put(kLog, damaged);
        if (c.everyNameTaken) {
            root.Put(kLog + u".damaged", "1");
            // Numbering starts at 2 because the first name carries no number, and the limit itself
            // is still a name to be filled.
            for (int n = 2; n <= kMaxDamagedLogCopies; ++n)
                root.Put(kLog + u".damaged" + Utf8ToUtf16(std::to_string(n)), "n");
        }
        test::FaultInjectingFs faults(root.Fs());
        faults.FailRenames(c.failRename);
        EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(0)), 0);
        EXPECT_EQ(root.Get(kLog), damaged);
    }
}

TEST(RecordedPoiLog, NewEntryTakesTheLocalTime) {
    FakeClock clock;
    SetCurrentClock(&clock);
    const SystemTime when{2027, 3, 1, 15, 8, 9, 10, 11};
    clock.SetLocalTime(when);
    RecordedPoi e = MakeRecordedPoi(kRecordedPoiAdded, 101, 850000, 4700000);
    // The current clock is a shared pointer to a local object, so it is reset before that object
    // goes out of scope.
    SetCurrentClock(nullptr);
    EXPECT_EQ(std::memcmp(&e.time, &when, sizeof when), 0);
    EXPECT_EQ(e.action, kRecordedPoiAdded);
    EXPECT_EQ(e.typeID, 101);
    EXPECT_EQ(e.typeIndex, 0);
    EXPECT_EQ(e.longitude, 850000);
    EXPECT_EQ(e.latitude, 4700000);
}

// Writers in several threads at once (each lock is its own, as another process's would be):
// every entry is kept, and no temporary file is left.
TEST(RecordedPoiLog, ConcurrentAppendsKeepEveryEntry) {
    MapRoot root;
    constexpr int kWriters = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> writers;
    // Each thread counts in its own element and the totals are read after the joins, so no atomic
    // is needed.
    std::vector<int> failed(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, &failed] {
            for (int i = 0; i < kEach; ++i) {
                RecordedPoi e = Entry(0);
                // Gives every append its own number: the writer with w = 2 uses 3000 to 3024.
                e.typeID = 1000 * (w + 1) + i;
                if (AppendRecordedPoi(kMap, kRecordedPoiLogName, e) != 1)
                    ++failed[w];
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(failed, std::vector<int>(kWriters, 0));
    Log log;
    ASSERT_EQ(log.Read(), kWriters * kEach);
    std::vector<std::int32_t> ids = log.TypeIds();
    // The threads interleave differently from run to run, so the order in the file is not fixed;
    // the expected list is built in ascending order.
    std::sort(ids.begin(), ids.end());
    std::vector<std::int32_t> expected;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            expected.push_back(1000 * (w + 1) + i);
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(root.Fs().Find(std::u16string(kMap) + u"*.new").empty());
}

// What the synchronisation takes out after an upload: exactly the entries that went up, from the
// log as it is by then.
TEST(RecordedPoiLog, RemoveUploadedTakesOutExactlyWhatWentUp) {
    struct Case {
        const char* legend;
        std::vector<int> log;       // entries, by Entry(i), in the log when the upload ends
        std::vector<int> uploaded;  // entries that went up
        std::vector<int> left;
    };
    const std::vector<Case> cases = {
        {"all went up", {0, 1}, {0, 1}, {}},
        {"one appended during the upload stays", {0, 1, 2}, {0, 1}, {2}},
        {"a doubled entry goes once per upload", {0, 0, 1}, {0}, {0, 1}},
        {"an entry no longer there is no loss", {1}, {0, 1}, {}},
        {"nothing in common", {3}, {0}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        MapRoot root;
        Log now;
        for (int i : c.log)
            ItemListAppend(now.list, Entry(i));
        ASSERT_EQ(now.Write(), 1);
        Log uploaded;
        for (int i : c.uploaded) {
            RecordedPoi e = Entry(i);
            // The log holds 0 here, so a comparison that included the index would match nothing
            // and remove nothing.
            e.typeIndex = 7;  // a reader's index is no part of the entry
            ItemListAppend(uploaded.list, e);
        }
        EXPECT_EQ(RemoveUploadedRecordedPois(kMap, kRecordedPoiLogName, uploaded.list), 1);
        Log after;
        EXPECT_EQ(after.Read(), static_cast<int>(c.left.size()));
        std::vector<std::int32_t> left;
        for (int i : c.left)
            left.push_back(100 + i);
        EXPECT_EQ(after.TypeIds(), left);
    }
    MapRoot root;
    const std::string damaged(40, 'd');
    root.Put(kLog, damaged);
    Log uploaded(1);
    // An unreadable log has nothing that can be matched, so the call counts as done and returns 1.
    EXPECT_EQ(RemoveUploadedRecordedPois(kMap, kRecordedPoiLogName, uploaded.list), 1);
    EXPECT_EQ(root.Get(kLog), damaged) << "a log that cannot be read is left alone";
}

// The list dialog's Done writes its edits over a log others may have changed since it read it.
TEST(RecordedPoiLog, WriteEditedKeepsWhatOthersDidMeanwhile) {
    struct Case {
        const char* legend;
        std::vector<int> now;  // the log at Done; the dialog read Entry(0..2)
        std::vector<std::int32_t> written;
    };
    // The dialog removed entry 1 and moved entry 2 (typeID 555).
    const std::vector<Case> cases = {
        {"nobody else wrote", {0, 1, 2}, {100, 555}},
        {"an entry appended meanwhile follows the edits", {0, 1, 2, 3}, {100, 555, 103}},
        {"entries uploaded meanwhile stay out", {2, 3}, {555, 103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        MapRoot root;
        Log asRead(3);
        Log edited;
        ItemListAppend(edited.list, Entry(0));
        RecordedPoi moved = Entry(2);
        moved.typeID = 555;
        ItemListAppend(edited.list, moved);
        // Were the index compared, entry 0 would look new to the merge and come back in the last
        // case, although it has been uploaded.
        for (int i = 0; i < ItemListCount(edited.list); ++i)
            ItemListAt(edited.list, i)->typeIndex = 4;  // as the dialog resolves them
        Log now;
        for (int i : c.now)
            ItemListAppend(now.list, Entry(i));
        ASSERT_EQ(now.Write(), 1);
        EXPECT_EQ(WriteEditedRecordedPois(kMap, kRecordedPoiLogName, asRead.list, edited.list), 1);
        Log after;
        // Only success is checked here; the exact entries and their order follow from the typeIDs.
        EXPECT_GE(after.Read(), 0);
        EXPECT_EQ(after.TypeIds(), c.written);
    }
}

// Something that is no log in the log's place is the user's: it is not set aside as damaged nor
// replaced, and the append fails.
TEST(RecordedPoiLog, AFolderInPlaceOfTheLogIsLeftAlone) {
    MapRoot root;
    // Creating the inner folder makes the log's own path a folder that is not empty, so its
    // content can be checked afterwards.
    std::filesystem::create_directories(root.Host(kLog) + "/inside");
    // Starts non-empty so that the check below shows the append clears it when nothing was set
    // aside.
    std::u16string aside = u"?";
    EXPECT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(0), &aside), 0);
    EXPECT_EQ(aside, u"");
    EXPECT_TRUE(std::filesystem::is_directory(root.Host(kLog) + "/inside"));
    EXPECT_TRUE(root.Fs().Find(std::u16string(kMap) + u"*.damaged*").empty());
}

// Every write of the log goes through the flushing ReplaceFile, never a bare rename: a power
// cut just after a recording must not leave an empty log.
TEST(RecordedPoiLog, WritesReachTheDiskBeforeTheyReplaceTheLog) {
    // Forwards each call to the wrapped file system and counts the two ways of putting a file in
    // another's place.
    class CountingFs final : public FileSystem {
      public:
        // Installs itself as the current file system, and the destructor puts the inner one back.
        // It must therefore be declared after the root, so that it is destroyed first.
        explicit CountingFs(FileSystem& inner) : inner_(inner) { SetFileSystem(this); }
        ~CountingFs() override { SetFileSystem(&inner_); }
        std::unique_ptr<File> Open(std::u16string_view p, OpenMode m) override {
            return inner_.Open(p, m);
        }
        bool Delete(std::u16string_view p) override { return inner_.Delete(p); }
        bool Rename(std::u16string_view a, std::u16string_view b) override {
            ++renames;
            return inner_.Rename(a, b);
        }
        // Counts calls that arrive from outside; a rename that inner_ makes on itself while
        // replacing does not show up in renames.
        bool ReplaceFile(std::u16string_view a, std::u16string_view b) override {
            ++replaces;
            return inner_.ReplaceFile(a, b);
        }
        bool Copy(std::u16string_view a, std::u16string_view b, bool f) override {
            return inner_.Copy(a, b, f);
        }
        std::unique_ptr<FileLock> Lock(std::u16string_view p, bool& busy) override {
            return inner_.Lock(p, busy);
        }
        bool CreateDirectory(std::u16string_view p) override { return inner_.CreateDirectory(p); }
        bool RemoveDirectory(std::u16string_view p) override { return inner_.RemoveDirectory(p); }
        std::optional<FindData> Attributes(std::u16string_view p) override {
            return inner_.Attributes(p);
        }
        std::vector<FindData> Find(std::u16string_view p) override { return inner_.Find(p); }
        std::optional<std::string> HostPath(std::u16string_view p) override {
            return inner_.HostPath(p);
        }
        int renames = 0;
        int replaces = 0;

      private:
        FileSystem& inner_;
    };
    MapRoot root;
    CountingFs counting(root.Fs());
    ASSERT_EQ(Log(2).Write(), 1);
    ASSERT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, Entry(5)), 1);
    // Holds Entry(0), which is in the log, so the removal has something to take out and must
    // write.
    Log uploaded(1);
    ASSERT_EQ(RemoveUploadedRecordedPois(kMap, kRecordedPoiLogName, uploaded.list), 1);
    // One replacement each for the write, the append and the removal.
    EXPECT_EQ(counting.replaces, 3);
    EXPECT_EQ(counting.renames, 0);
}

}  // namespace
}  // namespace ks
