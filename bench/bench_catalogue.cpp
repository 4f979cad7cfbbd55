// Saving and loading a catalogue of 500 overlay types through the registry, beside the floor of
// writing the same values once as one text file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/catalogue.h"
#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ks {
namespace {

// Times SaveCatalogue and LoadCatalogue on a filled Settings, with a plain text file as the
// yardstick. Every benchmark takes the same path: a BenchDevice installs a temporary folder as the
// current file system, FillCatalogue builds the lists in memory and writes the overlay files, the
// timed loop runs, and DestroyCatalogueLists frees the lists. The device is declared first so that
// it outlives whatever uses its files. The load benchmark and the two save-only ones save once
// untimed, so their loops meet a registry that already holds the catalogue.
constexpr int kTypes = 500;
constexpr int kLocalTypes = 100;  // the rest are service overlays
constexpr char16_t kMapFolder[] = u"\\Maps\\Bench\\";

// Keeps its file system installed for exactly its own lifetime. The installed file system is
// shared by the whole process, so two devices must not overlap: the second would replace the first
// and leave none installed when it ends.
class BenchDevice {
  public:
    // Members are initialised in declaration order, so root_ must stay above fs_, which is built
    // from it. SetFileSystem receives a pointer into this object, so the object must stay where it
    // was constructed.
    BenchDevice() : root_(MakeRoot()), fs_(root_) { SetFileSystem(&fs_); }
    ~BenchDevice() {
        // The registry is closed while its file system is still installed. The pointer to fs_ is
        // withdrawn next, before fs_ is destroyed, and the folder goes last. The error_code
        // overload keeps a failed removal from throwing out of a destructor.
        CloseRegistry();
        SetFileSystem(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }

  private:
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of
    // pattern, which afterwards holds the real folder name. A failure yields an empty string.
    static std::string MakeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ks-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    std::string root_;
    HostFileSystem fs_;
};

// Needs an installed file system, because it writes overlay files as well as filling memory. The
// three lists it creates belong to the caller, who frees them with DestroyCatalogueLists.
void FillCatalogue(Settings& settings) {
    settings.Countries = ItemListCreate<Country>(kCountriesShape);
    settings.TypeCategories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
    settings.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
    CopyCut(settings.MapName, u"Bench");
    CopyCut(settings.MapFolder, kMapFolder);
    settings.MapCountryID = 31;
    // The local types' overlay files go there.
    Fs().CreateDirectory(u"\\Maps");
    Fs().CreateDirectory(kMapFolder);
    for (int i = 0; i < 20; ++i) {
        Country country{i + 1, {}};
        CopyCut(country.Name, FormatText(u"Country %d", {i}));
        ItemListAppend(settings.Countries, country);
        // IDs run from 1 to 20 and parents from 0 to 3 in blocks of five: i = 4 gives ID 5 under
        // parent 0, while i = 5 gives ID 6 under parent 1.
        TypeCategory category{i + 1, {}, i / 5};
        CopyCut(category.Name, FormatText(u"Category %d", {i}));
        ItemListAppend(settings.TypeCategories, category);
    }
    for (int i = 0; i < kTypes; ++i) {
        OverlayType type{};
        ResetOverlayType(type, 1);
        bool local = i < kLocalTypes;
        // Local types get 0 and then negative IDs, service types positive ones, so no two types
        // share an ID: i = 99 gives -99 and i = 100 gives 1100.
        type.ID = i == 0 ? 0 : (local ? -i : 1000 + i);
        // Service types are spread evenly over the category IDs 1 to 20 made above, so i = 119
        // lands in category 20 and i = 120 in category 1.
        type.CategoryID = local ? -1 : 1 + i % 20;
        CopyCut(type.Name, i == 0 ? std::u16string(kOwnOverlayName)
                                  : FormatText(u"Overlay type number %d", {i}));
        type.Detect = 1;
        type.SpeedLimit = 50 + i % 80;
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            type.GiveWarning[slot] = 1;
            CopyCut(type.SoundWarning[slot],
                    FormatText(u"\\Program Files\\Kerbsentry\\Sounds\\warning%02d.wav", {slot}));
        }
        ItemListAppend(settings.Types, type);
        if (local) {
            std::string poi(15, '\x02');
            // The file name is built from the name field as stored, after CopyCut, so file and
            // type agree even if the name had been cut.
            if (!WriteWholeFileAtomically(
                    std::u16string(kMapFolder) + std::u16string(FieldView(type.Name)) + u".ov2",
                    poi)) {
                std::abort();  // without its overlays the catalogue would time less than it says
            }
        }
    }
}

// The same values as text lines, one "path\name=value" each.
std::string CatalogueText(const Settings& settings) {
    std::string text;
    // Room for the whole text up front, so that growing the string does not add to the measured
    // time. With four warning slots a type gives 1 + 11 + 4 * 3 = 24 lines, about 12,000 lines for
    // 500 types.
    text.reserve(1 << 20);
    // Appends to text by reference. The views passed in may point at temporaries, because their
    // characters are converted and copied before the call returns.
    auto line = [&text](const std::u16string& key, std::u16string_view name,
                        std::u16string_view value) {
        text += Utf16ToUtf8(key);
        text += '\\';
        text += Utf16ToUtf8(name);
        text += '=';
        text += Utf16ToUtf8(value);
        text += '\n';
    };
    auto number = [](std::int32_t n) { return FormatText(u"%d", {n}); };
    for (int n = 0; n < ItemListCount(settings.Countries); ++n) {
        const Country* c = ItemListAt(settings.Countries, n);
        std::u16string key = FormatText(u"Countries\\Country%d", {n});
        line(key, u"Name", FieldView(c->Name));
        line(key, u"ID", number(c->ID));
    }
    for (int n = 0; n < ItemListCount(settings.TypeCategories); ++n) {
        const TypeCategory* c = ItemListAt(settings.TypeCategories, n);
        std::u16string key = FormatText(u"TypeCategories\\TypeCategory%d", {n});
        line(key, u"Name", FieldView(c->Name));
        line(key, u"ID", number(c->ID));
        line(key, u"ParentID", number(c->ParentID));
    }
    for (int n = 0; n < ItemListCount(settings.Types); ++n) {
        const OverlayType* t = ItemListAt(settings.Types, n);
        std::u16string key = FormatText(u"Types\\Type%d", {n});
        line(key, u"Name", FieldView(t->Name));
        // The first entry is spelled std::pair so that the element type of the list can be
        // deduced; the bare braces after it could not provide it.
        for (auto [name, value] : {std::pair{u"ID", t->ID},
                                   {u"CategoryID", t->CategoryID},
                                   {u"Synchronize", t->Synchronize},
                                   {u"RedLightCamera", t->RedLightCamera},
                                   {u"SpeedCamera", t->SpeedCamera},
                                   {u"SectionCamera", t->SectionCamera},
                                   {u"SpeedLimit", t->SpeedLimit},
                                   {u"Described", t->Described},
                                   {u"Detect", t->Detect},
                                   {u"DetectionAngle", t->DetectionAngle},
                                   {u"SectionTimeout", t->SectionTimeout}}) {
            line(key, name, number(value));
        }
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            line(key, FormatText(u"GiveWarning%02d", {slot}), number(t->GiveWarning[slot]));
            line(key, FormatText(u"TimeWarning%02d", {slot}), number(t->TimeWarning[slot]));
            line(key, FormatText(u"SoundWarning%02d", {slot}), FieldView(t->SoundWarning[slot]));
        }
    }
    return text;
}

// Each load writes into the same settings that the next iteration saves, so from the second
// iteration on the loop saves what came back from the registry.
void BM_SaveThenLoadCatalogue(benchmark::State& state) {
    BenchDevice device;
    Settings settings{};
    FillCatalogue(settings);
    for (auto _ : state) {
        SaveCatalogue(settings);
        LoadCatalogue(settings, 0);
    }
    // Looks at the list after the last load: a type lost or loaded twice along the way would
    // change the count of 500.
    if (ItemListCount(settings.Types) != kTypes) {
        state.SkipWithError("the catalogue did not come back whole");
    }
    DestroyCatalogueLists(settings);
}
BENCHMARK(BM_SaveThenLoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_SaveCatalogue(benchmark::State& state) {
    BenchDevice device;
    Settings settings{};
    FillCatalogue(settings);
    // This untimed save writes the values for the first time. The timed saves then find identical
    // values in place, which makes this the cost of saving an unchanged catalogue.
    SaveCatalogue(settings);
    for (auto _ : state) {
        SaveCatalogue(settings);
    }
    DestroyCatalogueLists(settings);
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond);

// A save after every type's warnings were edited: the speed limit, the four times and the four
// sounds of each of the 500 types are written anew each time.
void BM_SaveChangedCatalogue(benchmark::State& state) {
    BenchDevice device;
    Settings settings{};
    FillCatalogue(settings);
    SaveCatalogue(settings);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < ItemListCount(settings.Types); ++i) {
            OverlayType* type = ItemListAt(settings.Types, i);
            // Consecutive rounds give different values, so no save finds the old ones: round 1
            // sets 31, round 99 sets 129 and round 100 sets 30. The times shift by round % 7 and
            // the sound names carry the round number. These edits run inside the timed loop and
            // count towards the result.
            type->SpeedLimit = 30 + round % 100;
            for (int slot = 0; slot < kWarningSlotCount; ++slot) {
                type->TimeWarning[slot] = kDefaultTimeWarning[slot] + round % 7;
                CopyCut(type->SoundWarning[slot],
                        FormatText(u"\\Program Files\\Kerbsentry\\Sounds\\round%d-%02d.wav",
                                   {round, slot}));
            }
        }
        SaveCatalogue(settings);
    }
    DestroyCatalogueLists(settings);
}
BENCHMARK(BM_SaveChangedCatalogue)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogue(benchmark::State& state) {
    BenchDevice device;
    Settings settings{};
    FillCatalogue(settings);
    // FillCatalogue puts the lists in memory only, so without this save the timed loads would have
    // no stored catalogue to read.
    SaveCatalogue(settings);
    for (auto _ : state) {
        LoadCatalogue(settings, 0);
    }
    DestroyCatalogueLists(settings);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

// The floor: the same values formatted and written once as one text file, synced to disk as the
// registry's commit is.
void BM_TextFileFloor(benchmark::State& state) {
    BenchDevice device;
    Settings settings{};
    FillCatalogue(settings);
    std::string path = device.Root() + "/catalogue.txt";
    for (auto _ : state) {
        // Formatting is timed on purpose, since a registry save also starts from the values in
        // memory.
        std::string text = CatalogueText(settings);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The checks run left to right: nothing is written without a descriptor, a short write
        // counts as a failure, and fsync is reached only once all the bytes have been written.
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fsync(fd) != 0) {
            state.SkipWithError("cannot write the text file");
        }
        if (fd >= 0) {
            ::close(fd);
        }
        state.counters["bytes"] = static_cast<double>(text.size());
    }
    DestroyCatalogueLists(settings);
}
BENCHMARK(BM_TextFileFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ks

BENCHMARK_MAIN();
