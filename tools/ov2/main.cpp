// kerbsentry-ov2: what an overlay file holds, for people who curate them and for scripts.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/string_table.h"
#include "ov2_formats.h"
#include "ov2_records.h"
#include "ov2_write.h"
#include "pages_ahead.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "tool_cli.h"

namespace {

constexpr char kProgram[] = "kerbsentry-ov2";

constexpr char kDescription[] =
    "usage: kerbsentry-ov2 dump [--format FORMAT] FILE   the records, in file order\n"
    "       kerbsentry-ov2 count FILE   the number of POIs\n"
    "       kerbsentry-ov2 bbox FILE    MINLON MINLAT MAXLON MAXLAT of the POIs (nothing when "
    "none)\n"
    "       kerbsentry-ov2 write OUT    an overlay of the POIs of CSV text on standard input\n"
    "\n"
    "FILE is an overlay (.ov2) on this computer, \"-\" for standard input, or, with\n"
    "--device-root, a device path such as \\Maps\\Demo\\cameras.ov2. The POIs are those the\n"
    "program takes from it: simple and extended POI records; deleted POIs and skipper\n"
    "records are passed over.\n"
    "\n"
    "Coordinates: LON and LAT in the file's unit, 1/100000 degree (count, bbox, dump), and\n"
    "in decimal degrees with five decimals (dump's text, csv, json and gpx forms).\n"
    "dump formats: bare (default: \"LON LAT\" of each POI, and the direction as a third\n"
    "column where the record carries one), text, csv, json (every record with its byte offset,\n"
    "kind, both units, the name, Windows-1252 decoded, and the direction: \"-\", empty or null\n"
    "when unknown), gpx (the POIs as waypoints, a direction in <extensions>).\n"
    "Damage (an undefined record type, a length outside 5 to 2052, a record cut short by the\n"
    "end of the file) is named with its byte offset on standard error, exit status 1; what\n"
    "came before it is printed.\n"
    "\n"
    "write reads CSV with the header longitude,latitude,name[,direction]: decimal degrees, the\n"
    "name in UTF-8 (in quotes when it holds a comma, a quote or a line end; a quote doubled),\n"
    "the direction the camera watches as degrees clockwise from north (empty: unknown). A POI\n"
    "without a direction becomes a simple record, one with a direction an extended record whose\n"
    "further data is \"direction=D\" (whole degrees). Bad input is named with its line and field,\n"
    "exit status 1, and OUT is left as it was.";

// The file's bytes: mapped when it is a regular file, read when it is a stream.
class Input {
  public:
    // Only the mapping needs undoing: Open closes the descriptor itself, as a mapping outlives it.
    ~Input() {
        if (mapped_ != nullptr) {
            ::munmap(mapped_, size_);
        }
    }
    bool Open(const std::string& path, std::string& error) {
        if (path == "-") {
            // A stream may be a pipe, which cannot be mapped, so it is read whole; the record
            // walks need all bytes in one piece.
            read_.assign(std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>());
            return !std::cin.bad();
        }
        // Without O_NONBLOCK a named pipe with no writer would hold the open for ever; the
        // type is settled on the open file, so nothing can be swapped in between.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = fd < 0 ? std::strerror(errno) : "not a regular file";
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        size_ = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero. An empty file therefore stays unmapped, and Bytes gives
        // the empty read_ for it.
        if (size_ > 0) {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                // Taken before the close, which may change errno.
                error = std::strerror(errno);
                ::close(fd);
                return false;
            }
            mapped_ = p;
            ::madvise(p, size_, MADV_SEQUENTIAL);
        }
        ::close(fd);
        return true;
    }
    // The mapped pages before offset are not needed again: a dump of a large file then holds
    // no more of it than it is working on.
    void Passed(std::size_t offset) const {
        if (mapped_ == nullptr) {
            return;
        }
        // Rounded down because the kernel rounds a length up to whole pages: with pages of 4096
        // bytes, offset 10000 releases 8192 and keeps the page that the offset lies in. A released
        // page that is touched again is read from the file anew.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        ::madvise(mapped_, offset / page * page, MADV_DONTNEED);
    }
    // The size of the mapping; 0 for what was read.
    std::size_t Mapped() const { return mapped_ != nullptr ? size_ : 0; }
    // The span points into this object, so it must not be used after the Input is gone.
    std::span<const std::uint8_t> Bytes() const {
        if (mapped_ != nullptr) {
            return {static_cast<const std::uint8_t*>(mapped_), size_};
        }
        return {reinterpret_cast<const std::uint8_t*>(read_.data()), read_.size()};
    }

  private:
    // Null unless Open mapped a regular file that is not empty; the other methods tell the two
    // sources apart by this pointer, not by size_.
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string read_;
};

// The host file that FILE names: a device path below the device root when one was given.
std::string HostFile(const std::string& file, const std::string& deviceRoot) {
    // Only a leading backslash marks a device path; "-" and host paths pass through unchanged,
    // even with a device root.
    if (deviceRoot.empty() || file.empty() || file.front() != '\\') {
        return file;
    }
    // The root has to be set before the file system is asked for a path below it. A name without a
    // host path is used as typed.
    ks::ConfigureDeviceRoot(deviceRoot);
    return ks::Fs().HostPath(ks::Utf8ToUtf16(file)).value_or(file);
}

// The program's own words for damage, after the place and the cause.
std::string DamageText(const std::string& file, const ks::ov2::Damage& damage) {
    // Either kind of slash ends the folder part, so \Maps\Demo\cameras.ov2 gives cameras.ov2.
    // Without a slash, npos + 1 wraps to 0 and the whole name stays.
    std::string name = file == "-" ? "-" : file.substr(file.find_last_of("/\\") + 1);
    std::string words = ks::Utf16ToUtf8(ks::EnglishText(ks::kTextOverlayDamaged));
    if (auto at = words.find("%s"); at != std::string::npos) {
        words.replace(at, 2, name);
    }
    return "offset " + std::to_string(damage.offset) + ": " + damage.reason + " (" + words + ")";
}

// The temporary beside out, with the mode a new file gets.
int CreateTemporary(const std::string& out, std::string& temporary) {
    // Beside out, so that the later rename stays within one file system. mkstemp writes the real
    // name over the six X, and the caller needs that name to rename or remove the file.
    temporary = out + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd >= 0) {
        // mkstemp makes the file private to its owner. The umask can only be read by setting it,
        // so it is put back at once; a mask of 022 gives mode 0644. It belongs to the whole
        // process, so no other thread may be creating files here.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

// The overlay of the CSV on standard input, through a temporary renamed over out: bad input or
// a failed write leaves out as it was.
int WriteOverlay(const std::string& out) {
    // Read to the end before the temporary exists, so a failed read leaves nothing to clean up.
    const std::string csv{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
    if (std::cin.bad()) {
        return ks::Fail(kProgram, "-", "cannot read standard input");
    }
    std::string temporary;
    const int fd = CreateTemporary(out, temporary);
    // After a success the stream owns fd and fclose closes it; only when fdopen fails must fd be
    // closed by hand.
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file == nullptr) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        return ks::Fail(kProgram, out, "cannot write: " + reason);
    }
    std::optional<ks::ov2::InputError> bad;
    bool written = false;
    {
        // The buffer's destructor flushes into file as well, so its scope has to end before the
        // stream is flushed and closed below.
        ks::ov2::OutBuffer buffer(file);
        bad = ks::ov2::WriteCsvPois(csv, buffer);
        written = !bad && buffer.Flush();
    }
    // The order matters: stdio's buffer goes to the kernel, then the kernel's data to the disk,
    // and only then comes the rename. Otherwise a crash could leave out naming a file whose
    // contents never arrived. Bad input leaves written false and skips all of this.
    written = written && std::fflush(file) == 0 && ::fsync(fd) == 0;
    // fclose may overwrite errno, so the cause of an earlier failure is kept.
    const int savedErrno = errno;
    // fclose stands first so that it runs even when written is already false.
    written = std::fclose(file) == 0 && written;
    if (written && ::rename(temporary.c_str(), out.c_str()) == 0) {
        return ks::kExitDone;
    }
    // If written is still true, the rename failed and errno is its own.
    const std::string reason = std::strerror(written ? errno : savedErrno);
    ::unlink(temporary.c_str());
    if (bad) {
        return ks::Fail(kProgram, "", bad->Text());
    }
    return ks::Fail(kProgram, out, "cannot write: " + reason);
}

// "a, b or c (default a)" of the --format names.
std::string FormatChoices(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // For three names the separators come out as "a, b or c": the last index, 2, takes " or ".
        text += i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ");
        text += names[i];
    }
    return text + " (default " + names.front() + ")";
}

}  // namespace

// Sets up the command line, then takes one of three paths: write, which reads no overlay; dump,
// which prints while it walks; or a scan shared by count and bbox. Failures of output and damage
// in the file are gathered and reported at the end.
int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    ks::AddCommonOptions(app);
    std::string deviceRoot;
    ks::AddDeviceRootOption(app, deviceRoot);
    app.require_subcommand(1);
    std::string file;
    std::vector<std::string> formatNames;
    for (const ks::ov2::FormatName& entry : ks::ov2::kFormatNames) {
        formatNames.emplace_back(entry.name);
    }
    // The first entry of the table is the default, and FormatChoices names it as such in the help,
    // so the table's order matters.
    std::string formatName = formatNames.front();
    auto* dump = app.add_subcommand("dump", "the records, in file order");
    dump->add_option("--format", formatName, FormatChoices(formatNames))
        ->type_name("FORMAT")
        ->check(CLI::IsMember(formatNames));
    auto* count = app.add_subcommand("count", "the number of POIs");
    auto* bbox = app.add_subcommand("bbox", "MINLON MINLAT MAXLON MAXLAT in 1/100000 degree");
    // The subcommands can share one file variable because exactly one of them is accepted per run.
    for (CLI::App* command : {dump, count, bbox}) {
        command->add_option("FILE", file, "the overlay, - for standard input")->required();
    }
    auto* write = app.add_subcommand("write", "an overlay of the POIs of CSV on standard input");
    write->add_option("OUT", file, "the overlay to write (replaced in one step)")->required();
    // A code of 0 or more ends the program; a negative one means go on.
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }

    // Handled before any input is opened, because here file names the output, which need not exist
    // yet.
    if (write->parsed()) {
        return WriteOverlay(HostFile(file, deviceRoot));
    }
    // Declared outside the branches so that the mapping outlives the PagesAhead objects that point
    // into it.
    Input input;
    std::string error;
    if (!input.Open(HostFile(file, deviceRoot), error)) {
        return ks::Fail(kProgram, file, "cannot open: " + error);
    }
    // Damage does not stop the output: it is kept until what came before it has been printed.
    std::optional<ks::ov2::Damage> damage;
    bool written = true;
    if (dump->parsed()) {
        ks::ov2::OutBuffer out(stdout);
        ks::ov2::PagesAhead ahead(input.Bytes().data(), input.Mapped(),
                                  2 * ks::ov2::kWalkStepBytes);
        // The lookup cannot come back empty: the option's check admits only names from the same
        // table.
        damage = ks::ov2::Dump(
            *ks::ov2::FormatNamed(formatName), input.Bytes(), out,
            [&](std::size_t offset) {
                // A shared dump calls this after writing a run out, in file order, so the pages
                // before the offset are finished with even while threads form later runs.
                input.Passed(offset);
                ahead.Passed(offset);
            },
            ks::ov2::DefaultSharing());
        // Flushed by hand because the destructor's flush would lose the result.
        written = out.Flush();
    } else {
        ks::ov2::PoiBox box;
        // A thread pays for itself only on a file much larger than the piece it maps at a time.
        constexpr std::size_t kLargeFile = std::size_t{64} << 20;
        // Standard input has a mapped size of 0 and so takes the plain scan, whatever its length.
        if (input.Mapped() < kLargeFile) {
            damage = ks::ov2::ScanPois(input.Bytes(), box);
        } else {
            ks::ov2::PagesAhead ahead(input.Bytes().data(), input.Mapped(),
                                      2 * ks::ov2::kWalkStepBytes);
            damage = ks::ov2::ScanPois(input.Bytes(), box, [&](std::size_t offset) {
                input.Passed(offset);
                ahead.Passed(offset);
            });
        }
        // count prints a 0 too, while bbox stays silent without POIs, as there are no corners to
        // give.
        if (count->parsed()) {
            std::printf("%" PRIu64 "\n", box.count);
        } else if (box.count > 0) {
            std::printf("%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n", box.minLon, box.minLat,
                        box.maxLon, box.maxLat);
        }
    }
    int status = ks::kExitDone;
    // printf's text may still sit in stdout's buffer; flushing here lets a full disk show in the
    // exit status.
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout) != 0) {
        status = ks::Fail(kProgram, "", "cannot write the output");
    }
    // Comes after the flush, so the records reach the output before the message about the damage.
    // Both failures can be reported in one run.
    if (damage) {
        status = ks::Fail(kProgram, file, DamageText(file, *damage));
    }
    return status;
}
