// The one road for design files: every reader of the engine gives the same result for the same
// thing under a name, whatever the name says, never waits on a pipe and never reads more than
// a design can be. A reader that blocked would hold this test program until its ctest limit.
#include "engine/design/design_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_file_info.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// Allocates the editor's full unit and point counts, sets defaults, then changes the sample count
// and unit 1 (enabled, panned to -40, saw wave) so the written forms hold values other than the
// defaults. A failed allocation is recorded by EXPECT_TRUE, but the function still goes on and
// returns the design.
NoiseDesign TwoUnitDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 22050;
    design.units[1].enabled = 1;
    design.units[1].pan = -40;
    design.units[1].main_osc.type = NOISE_WAVE_SAW;
    return design;
}

std::vector<uint8_t> QvnoiseBytes() {
    NoiseDesign design = TwoUnitDesign();
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream makes buffer and size valid only after a flush or close, so the stream is
    // closed before the bytes are copied out; the buffer then belongs to this function and goes
    // back with free.
    std::FILE* file = open_memstream(&buffer, &size);
    EXPECT_TRUE(NoiseFile_Write(file, &design));
    std::fclose(file);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The same design as QvnoiseBytes in the JSON form, so the two byte sets stand for one design and
// each case can pick either.
std::vector<uint8_t> JsonBytes() {
    NoiseDesign design = TwoUnitDesign();
    std::string text;
    EXPECT_TRUE(DesignJson_Write(design, &text));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Copies the text byte for byte, so escaped non-ASCII bytes in a literal reach the file as they
// are.
std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A socket bound under a name for the length of a case.
class SocketFile {
  public:
    // Binding a Unix stream socket creates a socket node at the path, which is neither a regular
    // file nor a folder. The value-initialized address keeps its last sun_path byte zero, since
    // strncpy copies at most one byte less than the field.
    explicit SocketFile(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Closing the descriptor does not remove the socket node from the folder.
    ~SocketFile() { close(fd_); }
    // Copies are deleted because two objects would close the same descriptor.
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

  private:
    int fd_ = -1;
};

// One thing placed under a name, paired with the result every reader must give for it.
struct FileCase {
    const char* what;
    const char* name; // the name the reader is given
    // Puts the case under `path`; returns the path to read (another one for /dev/zero).
    std::function<std::string(const std::string& path, const TempDir& dir)> make;
    FileErrorKind kind;
    int error_number; // for kCannotOpen and kNotRegularFile
};

// Returns the path it was given so a make lambda can write and return in one expression; a failed
// write is recorded but the path is still returned.
std::string Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(testfiles::WriteFile(path, bytes));
    return path;
}

// The damaged byte sets are built once here and captured by value, while the sound ones are
// rebuilt inside each lambda; each call returns a fresh table, and the test calls it once per
// reader.
std::vector<FileCase> Cases() {
    std::vector<uint8_t> newer_qvnoise = QvnoiseBytes();
    newer_qvnoise[8] = 0xFF; // the version field, little-endian, far above any version
    std::string newer_json(reinterpret_cast<const char*>(JsonBytes().data()), JsonBytes().size());
    // The twelve-character match relies on the JSON writer putting one space after the colon; if
    // that text is absent, find gives npos and replace throws std::out_of_range, ending the test.
    newer_json.replace(newer_json.find("\"version\": 1"), 12, "\"version\": 99");
    std::vector<uint8_t> cut_qvnoise = QvnoiseBytes();
    // Dropping the last three bytes makes the binary form end before its data does.
    cut_qvnoise.resize(cut_qvnoise.size() - 3);
    std::vector<uint8_t> cut_json = JsonBytes();
    // Halving the text leaves an unclosed JSON document.
    cut_json.resize(cut_json.size() / 2);
    return {
        {.what = "regular .qvnoise",
         .name = "a.qvnoise",
         .make = [](const std::string& p, const TempDir&) { return Write(p, QvnoiseBytes()); },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = "regular JSON",
         .name = "a.json",
         .make = [](const std::string& p, const TempDir&) { return Write(p, JsonBytes()); },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = ".qvnoise named .json",
         .name = "b.json",
         .make = [](const std::string& p, const TempDir&) { return Write(p, QvnoiseBytes()); },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = "JSON named .qvnoise",
         .name = "b.qvnoise",
         .make = [](const std::string& p, const TempDir&) { return Write(p, JsonBytes()); },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = "JSON with a byte-order mark and white space",
         .name = "bom.txt",
         .make =
             [](const std::string& p, const TempDir&) {
                 // A byte-order mark followed by a space, CR, LF and tab precedes the JSON, and
                 // the name ends in .txt, so the reader has to skip these and tell the kind from
                 // the content alone.
                 std::vector<uint8_t> bytes = Text("\xEF\xBB\xBF \r\n\t");
                 const std::vector<uint8_t> json = JsonBytes();
                 bytes.insert(bytes.end(), json.begin(), json.end());
                 return Write(p, bytes);
             },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = "link to a design",
         .name = "link.qvnoise",
         .make =
             [](const std::string& p, const TempDir& dir) {
                 // The target is a regular design in the same folder; the reader must follow the
                 // link and read it as if it were named directly.
                 Write(dir.File("target.qvnoise"), QvnoiseBytes());
                 EXPECT_EQ(symlink(dir.File("target.qvnoise").c_str(), p.c_str()), 0);
                 return p;
             },
         .kind = FileErrorKind::kNone,
         .error_number = 0},
        {.what = "missing",
         .name = "missing.qvnoise",
         .make = [](const std::string& p, const TempDir&) { return p; },
         .kind = FileErrorKind::kCannotOpen,
         .error_number = ENOENT},
        {.what = "pipe without a writer",
         .name = "x.json",
         .make =
             [](const std::string& p, const TempDir&) {
                 // A FIFO with no writer: opening it for reading in blocking mode waits until a
                 // writer appears, so a reader must refuse it by its type before reading.
                 EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
                 return p;
             },
         .kind = FileErrorKind::kNotRegularFile,
         .error_number = kErrorNotRegularFile},
        {.what = "socket",
         .name = "s.qvnoise",
         .make =
             [](const std::string& p, const TempDir&) {
                 // The static vector keeps each bound socket open after the lambda returns,
                 // through the read and to the end of the program; one is added per reader, so
                 // four stay open.
                 static std::vector<std::unique_ptr<SocketFile>> sockets;
                 sockets.push_back(std::make_unique<SocketFile>(p));
                 return p;
             },
         .kind = FileErrorKind::kNotRegularFile,
         .error_number = kErrorNotRegularFile},
        {.what = "folder",
         .name = "folder.qvnoise",
         .make =
             [](const std::string& p, const TempDir&) {
                 // Unlike the other non-regular cases, a folder is expected to report EISDIR as
                 // its error number.
                 EXPECT_EQ(mkdir(p.c_str(), 0755), 0);
                 return p;
             },
         .kind = FileErrorKind::kNotRegularFile,
         .error_number = EISDIR},
        {.what = "/dev/zero",
         .name = "zero",
         .make = [](const std::string&, const TempDir&) { return std::string("/dev/zero"); },
         .kind = FileErrorKind::kNotRegularFile,
         .error_number = kErrorNotRegularFile},
        {.what = "link to /dev/zero",
         .name = "z.json",
         .make =
             [](const std::string& p, const TempDir&) {
                 // The link sits under a .json name while its target is a character device that
                 // yields zeros without end, so a reader that followed it and read to end of file
                 // would never stop.
                 EXPECT_EQ(symlink("/dev/zero", p.c_str()), 0);
                 return p;
             },
         .kind = FileErrorKind::kNotRegularFile,
         .error_number = kErrorNotRegularFile},
        {.what = "cut .qvnoise",
         .name = "cut.qvnoise",
         .make = [cut_qvnoise](const std::string& p,
                               const TempDir&) { return Write(p, cut_qvnoise); },
         .kind = FileErrorKind::kMalformed,
         .error_number = 0},
        {.what = "cut JSON",
         .name = "cut.json",
         .make = [cut_json](const std::string& p, const TempDir&) { return Write(p, cut_json); },
         .kind = FileErrorKind::kMalformed,
         .error_number = 0},
        {.what = "empty",
         .name = "empty.qvnoise",
         .make = [](const std::string& p, const TempDir&) { return Write(p, {}); },
         .kind = FileErrorKind::kMalformed,
         .error_number = 0},
        {.what = "neither kind",
         .name = "text.json",
         .make = [](const std::string& p, const TempDir&) { return Write(p, Text("hello\n")); },
         .kind = FileErrorKind::kMalformed,
         .error_number = 0},
        {.what = "newer .qvnoise",
         .name = "newer.qvnoise",
         .make = [newer_qvnoise](const std::string& p,
                                 const TempDir&) { return Write(p, newer_qvnoise); },
         .kind = FileErrorKind::kNewerVersion,
         .error_number = 0},
        {.what = "newer JSON",
         .name = "newer.json",
         .make = [newer_json](const std::string& p,
                              const TempDir&) { return Write(p, Text(newer_json)); },
         .kind = FileErrorKind::kNewerVersion,
         .error_number = 0},
        {.what = "2 GB sparse file",
         .name = "sparse.json",
         .make =
             [](const std::string& p, const TempDir&) {
                 // Writes one "{" at offset 0 and then extends the file with ftruncate, so it
                 // reports a size of 2,147,483,648 bytes while holding almost no data on disk; the
                 // reader must refuse it by its size rather than read it.
                 const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                 EXPECT_GE(fd, 0);
                 EXPECT_EQ(pwrite(fd, "{", 1, 0), 1);
                 // The shift is done in off_t, giving 2^31 = 2,147,483,648, a value that does not
                 // fit in a 32-bit int.
                 EXPECT_EQ(ftruncate(fd, off_t{2} << 30), 0);
                 close(fd);
                 return p;
             },
         .kind = FileErrorKind::kTooLarge,
         .error_number = 0},
    };
}

// Each reader of the engine, giving its result as the kind of the failure.
struct Reader {
    const char* name;
    // Returns the failure kind and writes the error number through the pointer; a reader with no
    // error number of its own writes -1.
    std::function<FileErrorKind(const std::string& path, int* error_number)> read;
};

std::vector<Reader> Readers() {
    return {
        {"DesignFile_Read",
         [](const std::string& path, int* error_number) {
             // Beyond the kind, checks that the bool result agrees with FileError_Ok and that a
             // design is filled exactly when the read succeeds, so a failed read must leave no
             // units and a zero sample count.
             NoiseDesign design;
             FileError error;
             const bool ok = DesignFile_Read(path.c_str(), &design, &error);
             EXPECT_EQ(ok, FileError_Ok(error));
             EXPECT_EQ(ok, !design.units.empty() || design.sample_count != 0);
             *error_number = error.error_number;
             return error.kind;
         }},
        {"DesignFile_ReadIntoEditor",
         [](const std::string& path, int* error_number) {
             // The editor starts filled, as a live editor would be, and whatever the outcome its
             // unit count must stay kNoiseEditorUnitCount.
             NoiseDesign editor = TwoUnitDesign();
             editor.units[3].pan = 77; // a failed read leaves this as it is
             FileError error;
             const bool ok = DesignFile_ReadIntoEditor(path.c_str(), &editor, &error);
             EXPECT_EQ(editor.units.size(), static_cast<size_t>(kNoiseEditorUnitCount));
             if (!ok) {
                 EXPECT_EQ(editor.units[3].pan, 77);
             }
             *error_number = error.error_number;
             return error.kind;
         }},
        {"DesignFile_LoadBytes + ReadBytes",
         [](const std::string& path, int* error_number) {
             std::string bytes;
             NoiseDesign design;
             FileError error;
             // ReadBytes runs only when the load succeeded, so a load failure's kind and number
             // pass straight through; the size check holds even for the 2 GB case, where no more
             // than the limit may be held.
             if (DesignFile_LoadBytes(path.c_str(), &bytes, &error))
                 DesignFile_ReadBytes(bytes.data(), bytes.size(), &design, &error);
             EXPECT_LE(bytes.size(), kDesignFileMaxBytes);
             *error_number = error.error_number;
             return error.kind;
         }},
        {"chooser's description",
         [](const std::string& path, int* error_number) {
             // The panel tells a newer file from any other failure only.
             std::string text;
             FileError error;
             // Only the bool and the panel's mapping of the error are used; error_number is set to
             // -1 so the test compares this reader coarsely.
             const bool ok = SoundFileInfo_DescribeDesign(path.c_str(), &text, &error);
             *error_number = -1;
             if (ok) return FileErrorKind::kNone;
             return PreviewPanel_OfError(error) == PreviewPanel::kNewFormat
                        ? FileErrorKind::kNewerVersion
                        : FileErrorKind::kMalformed;
         }},
    };
}

// Runs all 19 cases against each of the 4 readers, each pair in a fresh TempDir so names never
// collide between runs.
TEST(DesignFile, EveryReaderGivesTheSameResultForEachThingUnderAName) {
    for (const Reader& reader : Readers()) {
        for (const FileCase& c : Cases()) {
            TempDir dir;
            // make gets the path under the case's name and returns the path to hand the reader,
            // which differs only for /dev/zero.
            const std::string path = c.make(dir.File(c.name), dir);
            int error_number = 0;
            const FileErrorKind kind = reader.read(path, &error_number);
            SCOPED_TRACE(std::string(reader.name) + " of " + c.what);
            // For this reader a case passes when success and failure agree and kNewerVersion
            // appears exactly for the two newer cases; the other failure kinds are not told apart.
            if (error_number == -1) {
                // A reader that tells only success, "newer" and "failed".
                const bool failed = c.kind != FileErrorKind::kNone;
                EXPECT_EQ(kind != FileErrorKind::kNone, failed);
                EXPECT_EQ(kind == FileErrorKind::kNewerVersion,
                          c.kind == FileErrorKind::kNewerVersion);
                continue;
            }
            // Every other reader must give the exact kind; the error number is compared only for
            // open and not-regular failures, and other readers' numbers are left unchecked.
            EXPECT_EQ(kind, c.kind);
            if (c.kind == FileErrorKind::kCannotOpen || c.kind == FileErrorKind::kNotRegularFile) {
                EXPECT_EQ(error_number, c.error_number);
            }
        }
    }
}

// The JSON form keeps what the binary form leaves out (an unused oscillator's values), so the
// two are compared in the binary form, which is what a Build of either hears.
TEST(DesignFile, BothKindsReadToTheSameDesign) {
    const std::vector<uint8_t> qvnoise = QvnoiseBytes();
    const std::vector<uint8_t> json = JsonBytes();
    NoiseDesign a, b;
    FileError error;
    ASSERT_TRUE(DesignFile_ReadBytesIntoEditor(qvnoise.data(), qvnoise.size(), &a, &error));
    ASSERT_TRUE(DesignFile_ReadBytesIntoEditor(json.data(), json.size(), &b, &error));
    EXPECT_EQ(a.units.size(), b.units.size());
    std::string written[2];
    NoiseDesign* designs[2] = {&a, &b};
    // Each design is written back in the binary form through a memory stream, closed before its
    // buffer is copied, as in QvnoiseBytes.
    for (int i = 0; i < 2; ++i) {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* file = open_memstream(&buffer, &size);
        ASSERT_TRUE(NoiseFile_Write(file, designs[i]));
        std::fclose(file);
        written[i].assign(buffer, size);
        std::free(buffer);
    }
    EXPECT_EQ(written[0], written[1]);
    // Beyond matching each other, the rewritten bytes must equal the binary form first written, so
    // reading and writing the binary form keep this design byte for byte.
    EXPECT_EQ(written[0], std::string(qvnoise.begin(), qvnoise.end()));
}

// Bytes of neither kind are no design, whatever they are named.
TEST(DesignFile, BytesOfNeitherKindAreNoDesign) {
    // Three short inputs of neither kind; "[]" is valid JSON but not a design object, so it too
    // must be refused as malformed with the same text.
    for (const std::string& bytes :
         {std::string("MZ\x90"), std::string("  \n"), std::string("[]")}) {
        NoiseDesign design;
        FileError error;
        EXPECT_FALSE(DesignFile_ReadBytes(bytes.data(), bytes.size(), &design, &error));
        EXPECT_EQ(error.kind, FileErrorKind::kMalformed);
        EXPECT_EQ(FileError_Text(error), "not a design file, or damaged");
        // A refused read leaves the design with no units.
        EXPECT_TRUE(design.units.empty());
    }
}

TEST(DesignFile, SavesByTheNameAndKeepsTheOldFileOnFailure) {
    TempDir dir;
    NoiseDesign design = TwoUnitDesign();
    design.units[0].pan = 300; // the .qvnoise form clamps; the JSON form keeps what it is given
    FileError error;
    // The upper-case extension still has to select JSON, which the byte sniffing below confirms.
    const std::string json = dir.File("d.JSON");
    ASSERT_TRUE(
        DesignFile_Save(json.c_str(), &design, DesignFile_FormatOfName(json.c_str()), &error));
    // Saving as JSON leaves the out-of-range pan in the caller's design untouched.
    EXPECT_EQ(design.units[0].pan, 300);
    std::vector<uint8_t> bytes = testfiles::ReadFile(json);
    DesignFileFormat format;
    ASSERT_TRUE(DesignFile_FormatOfBytes(bytes.data(), bytes.size(), &format));
    EXPECT_EQ(format, DesignFileFormat::kJson);

    const std::string qvnoise = dir.File("d.qvnoise");
    ASSERT_TRUE(DesignFile_Save(qvnoise.c_str(), &design, DesignFile_FormatOfName(qvnoise.c_str()),
                                &error));
    // Saving as .qvnoise clamps the caller's own design, so the same object now holds 100 where it
    // held 300.
    EXPECT_EQ(design.units[0].pan, 100);
    bytes = testfiles::ReadFile(qvnoise);
    ASSERT_TRUE(DesignFile_FormatOfBytes(bytes.data(), bytes.size(), &format));
    EXPECT_EQ(format, DesignFileFormat::kQvnoise);

    // Into a folder that cannot be written: the cause, and no file.
    const std::string locked = dir.File("locked");
    // The temporary folder is opened for traversal by all users so another user can reach locked,
    // which has no write bit for anyone.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // The lambda's return code tells which check failed: 3 when the save succeeded, 4 for the
    // wrong kind or number, 5 for the wrong text, and 0 when all hold.
    const int result = testfiles::RunAsNobody([&] {
        FileError failure;
        NoiseDesign copy = TwoUnitDesign();
        const std::string target = locked + "/x.qvnoise";
        if (DesignFile_Save(target.c_str(), &copy, DesignFileFormat::kQvnoise, &failure)) return 3;
        if (failure.kind != FileErrorKind::kCannotWrite || failure.error_number != EACCES) return 4;
        // For a write failure the text is the system's message for the error number, here EACCES.
        return FileError_Text(failure) == std::strerror(EACCES) ? 0 : 5;
    });
    EXPECT_EQ(result, 0);
    // A failed save leaves no file at the target name.
    EXPECT_FALSE(testfiles::FileExists(locked + "/x.qvnoise"));
}

} // namespace
