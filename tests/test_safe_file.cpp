// Files that are not regular files: every reader of sound, design and voice files and of the
// settings files meets a pipe, a socket, a device, a folder, a link and a dangling link under
// the name it opens. None may block (a pipe without a writer would keep an open waiting for
// ever: this test program then runs into its ctest time limit), user files may be links, and
// settings files are neither read nor written through links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"
#include "engine/shell/app_config.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/voice.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// What stands under the name a reader or writer is given.
enum class Kind { kRegular, kLink, kDanglingLink, kFifo, kSocket, kFolder, kDevice, kDeviceLink };

// Gives the trace label for each kind. The return after the switch covers a value outside the
// enumerators, so the function never ends without returning.
const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::kRegular:
        return "regular file";
    case Kind::kLink:
        return "link to a regular file";
    case Kind::kDanglingLink:
        return "dangling link";
    case Kind::kFifo:
        return "pipe without a writer";
    case Kind::kSocket:
        return "socket";
    case Kind::kFolder:
        return "folder";
    case Kind::kDevice:
        return "device /dev/zero";
    case Kind::kDeviceLink:
        return "link to /dev/zero";
    }
    return "";
}

// All eight kinds, in the order the reader test walks them.
constexpr Kind kAllKinds[] = {Kind::kRegular, Kind::kLink,      Kind::kDanglingLink,
                              Kind::kFifo,    Kind::kSocket,    Kind::kFolder,
                              Kind::kDevice,  Kind::kDeviceLink};

// A socket file bound in the folder; closed with the test.
class SocketFile {
  public:
    // Binding a Unix stream socket to the path is what creates the socket file. The path must fit
    // in sun_path; the zeroed address plus the copy limit of one less than its size keep a
    // terminator at the end.
    explicit SocketFile(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
    }
    // Closing the descriptor leaves the socket file in place, which the writer test relies on when
    // it clears its sockets before writing.
    ~SocketFile() { close(fd_); }
    // Copying is deleted so that each descriptor is closed exactly once.
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

  private:
    int fd_ = -1;
};

// Puts `kind` under `path`; `write_regular` writes a valid file of the reader's format.
// Returns the path to hand over (the device itself for kDevice).
std::string Make(Kind kind, const std::string& path, const TempDir& dir,
                 const std::function<void(const std::string&)>& write_regular,
                 std::vector<std::unique_ptr<SocketFile>>* sockets) {
    // Every kind except kDevice puts something under the given name and returns that name. kDevice
    // creates nothing and returns "/dev/zero" itself. Sockets are kept in the caller's vector, so
    // they stay bound until the caller drops them.
    switch (kind) {
    case Kind::kRegular:
        write_regular(path);
        break;
    case Kind::kLink: {
        // For a path ending in "/a.wav", the target is "elsewhere/a.wav" inside the same temporary
        // folder, so the link and its target share a file name.
        const std::string target = dir.File("elsewhere/" + path.substr(path.rfind('/') + 1));
        // The result is not checked; the regular file is then written inside this folder.
        mkdir(dir.File("elsewhere").c_str(), 0755);
        write_regular(target);
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    }
    case Kind::kDanglingLink:
        // "nowhere" is never created, so the link always dangles.
        EXPECT_EQ(symlink(dir.File("nowhere").c_str(), path.c_str()), 0);
        break;
    case Kind::kFifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Kind::kSocket:
        sockets->push_back(std::make_unique<SocketFile>(path));
        break;
    case Kind::kFolder:
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case Kind::kDevice:
        return "/dev/zero";
    case Kind::kDeviceLink:
        EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    }
    return path;
}

// Cuts at the last '/'. Paths here always come from dir.File and contain one; without a slash,
// rfind gives npos, and both Folder and Name return the whole string.
std::string Folder(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}
std::string Name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
}

// 100 frames of mono 8-bit silence; the PcmBuffer readers below check for exactly 100 frames to
// prove the body was read.
void WriteWav(const std::string& path) {
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 8, 100));
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "test "));
}

void WriteDesign(const std::string& path) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
}

void WriteVoice(const std::string& path) {
    // Copies the bytes of the voice fixture, so a regular voice file here is that fixture.
    WriteBytes(path, testfiles::ReadFile(MURMEL_TEST_DATA_DIR "/voice_coordinate.qvvoice"));
}

// A last-path record naming the folder the file is in.
void WriteLastPath(const std::string& path) {
    // The folder path is copied into a 260-byte record of zeros. As long as the folder is shorter
    // than the record, the zeros after it end the text.
    std::vector<uint8_t> record(260, 0);
    const std::string folder = Folder(path);
    std::memcpy(record.data(), folder.c_str(), folder.size());
    WriteBytes(path, record);
}

void WriteConfig(const std::string& path) {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    ASSERT_TRUE(AppConfig_Save(path.c_str(), &config));
}

// Small-file functions take a name in the small-files folder.
template <typename Body> bool InSmallFilesFolder(const std::string& path, Body body) {
    // Small-file readers and writers take a bare name, so the folder is pointed at the path's
    // folder for the call and set back afterwards, whatever body returns.
    SmallFiles_SetFolder(Folder(path).c_str());
    const bool result = body(Name(path).c_str());
    SmallFiles_SetFolder("");
    return result;
}

// One entry per function under test: name labels the trace, file_name is created in a fresh
// temporary folder, and follows_links decides whether a link to a valid file must read.
// write_regular makes that valid file, and read returns true only when the read succeeded.
struct Reader {
    const char* name;
    const char* file_name;
    bool follows_links; // a user's file; settings files refuse links
    std::function<void(const std::string&)> write_regular;
    std::function<bool(const std::string&)> read;
};

// Some readers check content on top of opening: 100 frames, 44100 samples per second in the
// default config, or exactly 3 bytes. TriggerExists succeeds on an empty file, since the file only
// has to exist.
std::vector<Reader> Readers() {
    return {
        {"DataDescriptor_OpenFile", "a.qvnoise", true, WriteDesign,
         [](const std::string& path) {
             DataDescriptor descriptor;
             uint8_t byte = 0;
             // The read of one byte proves the opened descriptor yields data. Close runs whether
             // or not the open worked.
             const bool ok = DataDescriptor_OpenFile(&descriptor, path.c_str()) &&
                             DataDescriptor_Read(&byte, 1, 1, &descriptor);
             DataDescriptor_Close(&descriptor);
             return ok;
         }},
        {"NoiseFile_Load", "a.qvnoise", true, WriteDesign,
         [](const std::string& path) {
             NoiseDesign design;
             bool newer = false;
             return NoiseFile_Load(path.c_str(), &design, &newer);
         }},
        {"PcmBuffer_ReadWav", "a.wav", true, WriteWav,
         [](const std::string& path) {
             PcmBuffer pcm;
             return PcmBuffer_ReadWav(path.c_str(), &pcm) && pcm.body_count == 100;
         }},
        {"PcmBuffer_ReadWavHeader", "a.wav", true, WriteWav,
         [](const std::string& path) {
             PcmBuffer pcm;
             return PcmBuffer_ReadWavHeader(path.c_str(), &pcm) && pcm.body_count == 100;
         }},
        {"SoundFileInfo_DescribeWav", "a.wav", true, WriteWav,
         [](const std::string& path) {
             std::string text;
             FileError error;
             return SoundFileInfo_DescribeWav(path.c_str(), &text, &error);
         }},
        {"SoundFileInfo_DescribeDesign", "a.qvnoise", true, WriteDesign,
         [](const std::string& path) {
             std::string text;
             FileError error;
             return SoundFileInfo_DescribeDesign(path.c_str(), &text, &error);
         }},
        {"SoundFileInfo_DescribeVoice", "a.qvvoice", true, WriteVoice,
         [](const std::string& path) {
             std::string text;
             FileError error;
             return SoundFileInfo_DescribeVoice(path.c_str(), &text, &error);
         }},
        // The chooser's preview (no stream is open: a file that loads says so in `loaded`).
        {"Preview_Load wav", "a.wav", true, WriteWav,
         [](const std::string& path) {
             // No stream is open in this test, so only loaded is checked. Clear releases the
             // loaded voice before it leaves scope.
             Voice voice;
             const bool loaded = Preview_Load(&voice, path.c_str(), CHOOSER_WAV, false).loaded;
             int32_t play_id = 0;
             Preview_Clear(&voice, &play_id);
             return loaded;
         }},
        {"Preview_Load voice", "a.qvvoice", true, WriteVoice,
         [](const std::string& path) {
             Voice voice;
             const bool loaded = Preview_Load(&voice, path.c_str(), CHOOSER_VOICE, false).loaded;
             int32_t play_id = 0;
             Preview_Clear(&voice, &play_id);
             return loaded;
         }},
        {"Preview_Load design", "a.qvnoise", true, WriteDesign,
         [](const std::string& path) {
             Voice voice;
             const bool loaded = Preview_Load(&voice, path.c_str(), CHOOSER_DESIGN, false).loaded;
             int32_t play_id = 0;
             Preview_Clear(&voice, &play_id);
             return loaded;
         }},
        {"SafeFile_ReadFailureCause", "a.wav", true, WriteWav,
         [](const std::string& path) {
             // An empty cause means the file can be read; any refusal gives a text, as
             // RefusalsSayWhy shows.
             return SafeFile_ReadFailureCause(path.c_str(), ReadLinks::kFollow).empty();
         }},
        // Settings files.
        {"DataDescriptor_OpenSettingsFile", "work.qvnoise", false, WriteDesign,
         [](const std::string& path) {
             // Same check as DataDescriptor_OpenFile, but through the settings open, which must
             // refuse links.
             DataDescriptor descriptor;
             uint8_t byte = 0;
             const bool ok = DataDescriptor_OpenSettingsFile(&descriptor, path.c_str()) &&
                             DataDescriptor_Read(&byte, 1, 1, &descriptor);
             DataDescriptor_Close(&descriptor);
             return ok;
         }},
        {"AppConfig_Load", "config.bin", false, WriteConfig,
         [](const std::string& path) {
             AppConfig config;
             return AppConfig_Load(path.c_str(), &config) && config.samples_per_second == 44100;
         }},
        {"WindowRectFile_Read main.rect", "main.rect", false,
         [](const std::string& path) { WriteBytes(path, std::vector<uint8_t>(20, 1)); },
         [](const std::string& path) {
             // main.rect is written as 20 bytes and noise_design.rect as 16, all ones, and for a
             // regular file the reader must accept these lengths under these names.
             return InSmallFilesFolder(path, [](const char* name) {
                 WindowRect rect;
                 int32_t show = 0;
                 return WindowRectFile_Read(name, &rect, &show);
             });
         }},
        {"WindowRectFile_Read noise_design.rect", "noise_design.rect", false,
         [](const std::string& path) { WriteBytes(path, std::vector<uint8_t>(16, 1)); },
         [](const std::string& path) {
             return InSmallFilesFolder(path, [](const char* name) {
                 WindowRect rect;
                 int32_t show = 0;
                 return WindowRectFile_Read(name, &rect, &show);
             });
         }},
        {"LoadLastPath wav.path", "wav.path", false, WriteLastPath,
         [](const std::string& path) {
             return InSmallFilesFolder(path, [](const char* name) {
                 // Sized kPathMax for the path the record holds.
                 char buffer[kPathMax];
                 return LoadLastPath(buffer, name);
             });
         }},
        {"LoadLastPath qvnoise.lastpath", "qvnoise.lastpath", false, WriteLastPath,
         [](const std::string& path) {
             return InSmallFilesFolder(path, [](const char* name) {
                 char buffer[kPathMax];
                 return LoadLastPath(buffer, name);
             });
         }},
        {"TriggerExists", "japanese.ico", false,
         [](const std::string& path) { WriteBytes(path, {}); },
         [](const std::string& path) { return InSmallFilesFolder(path, TriggerExists); }},
        {"SettingsFile_Read", "settings.bin", false,
         [](const std::string& path) {
             WriteBytes(path, {1, 2, 3});
         },
         [](const std::string& path) {
             // Three bytes are written and the buffer takes eight, so success means the reader
             // reports exactly the file's length.
             uint8_t bytes[8];
             return SettingsFile_Read(path.c_str(), bytes, sizeof bytes) == 3;
         }},
    };
}

TEST(FileKinds, EveryReaderOpensRegularFilesOnlyAndNeverBlocks) {
    // Every reader meets every kind, each in a fresh folder so names never collide. A pipe without
    // a writer that the reader waits on would hang here until the ctest time limit.
    for (const Reader& reader : Readers()) {
        for (Kind kind : kAllKinds) {
            SCOPED_TRACE(std::string(reader.name) + " on a " + KindName(kind));
            TempDir dir;
            std::vector<std::unique_ptr<SocketFile>> sockets;
            const std::string path =
                Make(kind, dir.File(reader.file_name), dir, reader.write_regular, &sockets);
            // Only a regular file, or a link to one for a user's file, may read. Pipes, sockets,
            // folders, /dev/zero, links to it and dangling links must all fail.
            const bool expected =
                kind == Kind::kRegular || (kind == Kind::kLink && reader.follows_links);
            // The sockets vector dies at the end of each pass, closing the socket.
            EXPECT_EQ(reader.read(path), expected);
        }
    }
}

// Each refusal is checked through three entry points that must agree: the descriptor open returns
// -1 with the expected errno, the cause text matches, and the stream open returns null. Pipes,
// sockets, devices, and links when links are refused share kErrorNotRegularFile. Folders keep
// EISDIR, and a followed dangling link keeps ENOENT.
TEST(FileKinds, RefusalsSayWhy) {
    const struct {
        Kind kind;
        ReadLinks links;
        int error;
        const char* cause;
    } cases[] = {
        {.kind = Kind::kFifo,
         .links = ReadLinks::kFollow,
         .error = kErrorNotRegularFile,
         .cause = "not a regular file (a pipe, socket or device)"},
        {.kind = Kind::kSocket,
         .links = ReadLinks::kFollow,
         .error = kErrorNotRegularFile,
         .cause = "not a regular file (a pipe, socket or device)"},
        {.kind = Kind::kDevice,
         .links = ReadLinks::kFollow,
         .error = kErrorNotRegularFile,
         .cause = "not a regular file (a pipe, socket or device)"},
        {.kind = Kind::kDeviceLink,
         .links = ReadLinks::kFollow,
         .error = kErrorNotRegularFile,
         .cause = "not a regular file (a pipe, socket or device)"},
        {.kind = Kind::kFolder,
         .links = ReadLinks::kFollow,
         .error = EISDIR,
         .cause = "Is a directory"},
        {.kind = Kind::kDanglingLink,
         .links = ReadLinks::kFollow,
         .error = ENOENT,
         .cause = "No such file or directory"},
        {.kind = Kind::kLink,
         .links = ReadLinks::kRefuse,
         .error = kErrorNotRegularFile,
         .cause = "not a regular file (a pipe, socket or device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        TempDir dir;
        std::vector<std::unique_ptr<SocketFile>> sockets;
        const std::string path = Make(c.kind, dir.File("x.wav"), dir, WriteWav, &sockets);
        // Zeroed so that a leftover errno cannot pass the check.
        errno = 0;
        EXPECT_EQ(SafeFile_OpenForReading(path.c_str(), c.links), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(SafeFile_ReadFailureCause(path.c_str(), c.links), c.cause);
        std::FILE* stream = SafeFile_OpenStreamForReading(path.c_str(), c.links);
        EXPECT_EQ(stream, nullptr);
        // Closes a stream that was opened by mistake, so a failing case does not leak it.
        if (stream != nullptr) std::fclose(stream);
    }
}

// A descriptor from SafeFile_OpenForReading must be in blocking mode and close-on-exec. Reading
// three bytes into a four-byte buffer returns 3, the file's true length.
TEST(FileKinds, OpenedFileReadsWithBlockingReadsAndClosesOnExec) {
    TempDir dir;
    WriteBytes(dir.File("a.bin"), {7, 8, 9});
    const int fd = SafeFile_OpenForReading(dir.File("a.bin").c_str(), ReadLinks::kRefuse);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    uint8_t bytes[4] = {};
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 3);
    EXPECT_EQ(bytes[2], 9);
    close(fd);
}

// A settings writer and the exact bytes the file must hold after it writes.
struct Writer {
    const char* name;
    const char* file_name;
    std::function<bool(const std::string&)> write;
    std::vector<uint8_t> expected; // the file's bytes after the write
};

// Expected bytes for each writer. The config file is the 16-byte marker followed by the in-memory
// bytes of a defaulted AppConfig, so this expectation follows the struct's layout on the build
// machine.
std::vector<Writer> Writers(const std::string& folder) {
    std::vector<uint8_t> config;
    {
        const std::vector<uint8_t> magic = {'q', 'v', 'k', '_', 'c', 'o', 'n', 'f',
                                            'i', 'g', '0', '5', '0', '5', '0', '4'};
        config = magic;
        AppConfig defaults;
        AppConfig_SetDefaults(&defaults);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&defaults);
        config.insert(config.end(), raw, raw + sizeof defaults);
    }
    const WindowRect rect{1, 2, 3, 4};
    // Four little-endian 32-bit values 1, 2, 3 and 4 from rect, then 1, the value both writers
    // pass after the rect.
    std::vector<uint8_t> rect_bytes = testfiles::FromHex("01000000 02000000 03000000 04000000 "
                                                         "01000000");
    // The saved path with its last separator cut to a terminator; the name stays behind it.
    const std::string saved = folder + "/a.wav";
    // With folder "/tmp/x" (6 bytes), saved is "/tmp/x/a.wav". Byte 6, the last '/', becomes 0,
    // leaving "/tmp/x", a terminator, then "a.wav", then zeros up to byte 260.
    std::vector<uint8_t> record(260, 0);
    std::memcpy(record.data(), saved.c_str(), saved.size());
    record[folder.size()] = 0;
    // The saved path always names the probe folder, not the folder the record is written into, so
    // one expected record holds for every pass. CreateTrigger must leave an empty regular file.
    return {
        {"AppConfig_Save", "config.bin",
         [](const std::string& path) {
             AppConfig config;
             AppConfig_SetDefaults(&config);
             return AppConfig_Save(path.c_str(), &config);
         },
         config},
        {"WindowRectFile_Write main.rect", "main.rect",
         [rect](const std::string& path) {
             return InSmallFilesFolder(
                 path, [&](const char* name) { return WindowRectFile_Write(name, &rect, 1); });
         },
         rect_bytes},
        {"WindowRectFile_Write noise_design.rect", "noise_design.rect",
         [rect](const std::string& path) {
             return InSmallFilesFolder(
                 path, [&](const char* name) { return WindowRectFile_Write(name, &rect, 1); });
         },
         rect_bytes},
        {"SaveLastPath wav.path", "wav.path",
         [folder](const std::string& path) {
             return InSmallFilesFolder(path, [&](const char* name) {
                 return SaveLastPath((folder + "/a.wav").c_str(), name);
             });
         },
         record},
        {"SaveLastPath qvnoise.lastpath", "qvnoise.lastpath",
         [folder](const std::string& path) {
             return InSmallFilesFolder(path, [&](const char* name) {
                 return SaveLastPath((folder + "/a.wav").c_str(), name);
             });
         },
         record},
        {"CreateTrigger",
         "noise_design.trigger",
         [](const std::string& path) { return InSmallFilesFolder(path, CreateTrigger); },
         {}},
        {"SettingsFile_Write",
         "work.bin",
         [](const std::string& path) {
             const uint8_t bytes[] = {5, 6};
             return SettingsFile_Write(path.c_str(), bytes, sizeof bytes);
         },
         {5, 6}},
    };
}

TEST(FileKinds, SettingsWritesReplaceTheNameAndNeverWriteThroughIt) {
    // Four bytes written under the name, or into a link's target, must never show up in the result
    // or be overwritten.
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    const Kind kinds[] = {Kind::kRegular, Kind::kLink,   Kind::kDanglingLink,
                          Kind::kFifo,    Kind::kSocket, Kind::kDeviceLink};
    TempDir probe;
    // kFolder has its own test, and kDevice is left out because Make puts nothing under the name
    // for it.
    for (const Writer& writer : Writers(probe.path())) {
        for (Kind kind : kinds) {
            SCOPED_TRACE(std::string(writer.name) + " over a " + KindName(kind));
            TempDir dir;
            std::vector<std::unique_ptr<SocketFile>> sockets;
            const std::string path = dir.File(writer.file_name);
            // The writer that Make calls stores the four bytes, whether under the name itself or
            // in the link's target.
            Make(
                kind, path, dir, [&](const std::string& p) { WriteBytes(p, precious); }, &sockets);
            // Closing the socket first leaves a bare socket file under the name, which the writer
            // must replace.
            sockets.clear(); // a socket file stays behind its closed socket
            ASSERT_TRUE(writer.write(path));
            struct stat info;
            // lstat does not follow links, so a regular file here proves that the name itself was
            // replaced, not written through.
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(testfiles::ReadFile(path), writer.expected);
            // What a link pointed to is left as it was; a dangling link made no file.
            if (kind == Kind::kLink) {
                // The link's target in "elsewhere" still holds the original four bytes.
                EXPECT_EQ(testfiles::ReadFile(dir.File("elsewhere/") + writer.file_name), precious);
            }
            // A write through the dangling link would have created "nowhere".
            EXPECT_FALSE(testfiles::FileExists(dir.File("nowhere")));
            // Nothing but the file (and the link's target folder) is left in the folder.
            std::vector<std::string> expected_names = {writer.file_name};
            if (kind == Kind::kLink) expected_names.insert(expected_names.begin(), "elsewhere");
            std::sort(expected_names.begin(), expected_names.end());
            // Listing the folder also proves that no temporary file was left behind; the expected
            // names are sorted before the comparison.
            EXPECT_EQ(dir.List(), expected_names);
        }
    }
}

TEST(FileKinds, SettingsWriteOverAFolderFailsAndKeepsIt) {
    TempDir dir;
    const std::string path = dir.File("main.rect");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    WriteBytes(dir.File("main.rect/inside"), {1});
    const uint8_t bytes[] = {1, 2};
    errno = 0;
    // The folder and the file inside it survive, errno is EISDIR, and no other name appears beside
    // the folder.
    EXPECT_FALSE(SettingsFile_Write(path.c_str(), bytes, sizeof bytes));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(testfiles::ReadFile(dir.File("main.rect/inside")), std::vector<uint8_t>{1});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"main.rect"});
}

// A user's own output still goes through a link to the file it names (documented for the
// command line's build): only settings files replace the link.
TEST(FileKinds, UserOutputsStillWriteThroughLinks) {
    TempDir dir;
    WriteBytes(dir.File("real.wav"), {1});
    ASSERT_EQ(symlink(dir.File("real.wav").c_str(), dir.File("link.wav").c_str()), 0);
    // PcmBuffer_WriteWav is a user output, so it writes through the link: the link stays a link
    // and the one-byte target becomes a readable WAV.
    WriteWav(dir.File("link.wav"));
    struct stat info;
    ASSERT_EQ(lstat(dir.File("link.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    PcmBuffer pcm;
    EXPECT_TRUE(PcmBuffer_ReadWav(dir.File("real.wav").c_str(), &pcm));
}

// A pipe named as a user's output is written directly, but its open never waits for a reader:
// without one the save fails at once (ENXIO) and the pipe stays; with one the bytes arrive.
TEST(FileKinds, UserOutputToAPipeNeverWaitsForAReader) {
    TempDir dir;
    const std::string pipe_path = dir.File("out.wav");
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    SafeFile lonely;
    // With no reader, the open fails at once with ENXIO instead of waiting. Abort tidies the
    // failed SafeFile, and the pipe itself stays a FIFO.
    EXPECT_FALSE(SafeFile_Open(&lonely, pipe_path.c_str()));
    EXPECT_EQ(errno, ENXIO);
    SafeFile_Abort(&lonely);
    struct stat info;
    ASSERT_EQ(lstat(pipe_path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // The reader opens without blocking, so the test does not wait for a writer. Its being open is
    // what lets SafeFile_Open succeed.
    const int reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    SafeFile safe;
    ASSERT_TRUE(SafeFile_Open(&safe, pipe_path.c_str()));
    // Four bytes fit in the pipe's buffer, so the write and commit finish before anything is read,
    // and the reader then gets them unchanged.
    ASSERT_EQ(std::fwrite("RIFF", 1, 4, safe.file), 4u);
    EXPECT_TRUE(SafeFile_Commit(&safe));
    char got[4] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4), "RIFF");
    close(reader);
}

} // namespace
