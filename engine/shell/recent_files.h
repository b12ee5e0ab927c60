// File > Recent: the last sounds and designs loaded or saved, newest first, at most eight,
// kept in the data folder as "recent.files" (one line each: "S " or "D " and the absolute
// path). Files that are gone are left out when the menu is shown. No Qt. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kRecentFilesMax = 8;
constexpr const char* kRecentFilesName = "recent.files";

enum class RecentKind : int32_t {
    kSound = 0,  // a WAV (or FLAC, Ogg) file of the main window
    kDesign = 1, // a design of the editor
};

struct RecentFile {
    RecentKind kind = RecentKind::kSound;
    std::string path;
    bool operator==(const RecentFile&) const = default;
};

// The list in the file at `list_path`; lines that are no entry (a relative path, one of 260
// bytes or more, an unknown kind) are left out, as is anything after the eighth entry. Empty
// when there is no such regular file.
std::vector<RecentFile> RecentFiles_Read(const char* list_path);
// Writes the list whole (a failed write keeps the old file).
bool RecentFiles_Write(const char* list_path, const std::vector<RecentFile>& files);
// `path` first; an older entry of the same path goes, and the list keeps eight. Paths that
// the file cannot hold (relative, 260 bytes or more, with a line break) are not taken.
void RecentFiles_Add(std::vector<RecentFile>* files, RecentKind kind, const std::string& path);
// Leaves out the entries whose file is no longer a regular file; true when any went.
bool RecentFiles_RemoveMissing(std::vector<RecentFile>* files);
// The menu text of entry `index` (0-based): "&1 name - folder".
std::string RecentFiles_Label(int32_t index, const RecentFile& file);

// The list of the data folder (SmallFiles_Folder): read, add, write. Nothing without a folder.
void RecentFiles_Remember(RecentKind kind, const std::string& path);
std::vector<RecentFile> RecentFiles_Load();
bool RecentFiles_Save(const std::vector<RecentFile>& files);
