// The recent-files list.
#include "engine/shell/recent_files.h"

#include <sys/stat.h>

#include "engine/shell/app_config.h"

namespace {

// Every line at its longest: kind, space, path, line feed.
constexpr size_t kLargestList = kRecentFilesMax * (2 + kPathMax + 1);

// A path the list file can hold: absolute (it starts with "/"), shorter than kPathMax so it fits a
// path buffer, and with no line feed or NUL that would split or cut its line. An empty path is
// refused.
bool Storable(const std::string& path) {
    return !path.empty() && path[0] == '/' && path.size() < static_cast<size_t>(kPathMax) &&
           path.find('\n') == std::string::npos && path.find('\0') == std::string::npos;
}

// Writes "<data folder>/recent.files" into `path`, a kPathMax buffer; false when SmallFiles_Folder
// is empty or FormatPath returns false.
bool ListPath(char* path) {
    const char* folder = SmallFiles_Folder();
    return folder[0] != '\0' && FormatPath(path, "%s/%s", folder, kRecentFilesName);
}

} // namespace

std::vector<RecentFile> RecentFiles_Read(const char* list_path) {
    std::vector<RecentFile> files;
    // The read is capped at kLargestList bytes, room for eight lines at their longest.
    std::string bytes(kLargestList, '\0');
    const long got = SettingsFile_Read(list_path, bytes.data(), bytes.size());
    // Zero or a negative count gives the empty list.
    if (got <= 0) return files;
    bytes.resize(static_cast<size_t>(got));
    size_t start = 0;
    // Lines after the eighth accepted entry are not looked at, even if earlier lines were skipped.
    while (start < bytes.size() && files.size() < static_cast<size_t>(kRecentFilesMax)) {
        size_t end = bytes.find('\n', start);
        // A last line without a line feed is still taken; start then passes the end and the loop
        // stops.
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        // A line needs its kind letter, a space and at least one path byte ("S /a"); any other
        // line is skipped and reading goes on.
        if (line.size() < 3 || line[1] != ' ' || (line[0] != 'S' && line[0] != 'D')) continue;
        RecentFile file{line[0] == 'S' ? RecentKind::kSound : RecentKind::kDesign, line.substr(2)};
        // A hand-edited line with a relative or overlong path is dropped here.
        if (Storable(file.path)) files.push_back(std::move(file));
    }
    return files;
}

bool RecentFiles_Write(const char* list_path, const std::vector<RecentFile>& files) {
    std::string text;
    for (const RecentFile& file : files) {
        // Entries the file cannot hold are left out, so everything written reads back.
        if (!Storable(file.path)) continue;
        text += file.kind == RecentKind::kSound ? "S " : "D ";
        text += file.path;
        text += '\n';
    }
    return SettingsFile_Write(list_path, text.data(), text.size());
}

void RecentFiles_Add(std::vector<RecentFile>* files, RecentKind kind, const std::string& path) {
    if (!Storable(path)) return;
    // Any entry of the same path goes whatever its kind, so adding it again moves it to the front
    // with the new kind.
    std::erase_if(*files, [&path](const RecentFile& file) { return file.path == path; });
    files->insert(files->begin(), RecentFile{kind, path});
    // Cuts off the oldest entries past the eighth.
    if (files->size() > static_cast<size_t>(kRecentFilesMax)) files->resize(kRecentFilesMax);
}

bool RecentFiles_RemoveMissing(std::vector<RecentFile>* files) {
    // An entry goes when stat fails or the path is not a regular file (a directory, say); true
    // tells the caller the list changed and can be saved.
    return std::erase_if(*files, [](const RecentFile& file) {
               struct stat info;
               return stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode);
           }) > 0;
}

std::string RecentFiles_Label(int32_t index, const RecentFile& file) {
    // Stored paths begin with "/", so `slash` is found; for "/a.wav" it is 0 and the folder shows
    // as "/". Index 0 of "/home/x/a&b.wav" gives "&1 a&&b.wav - /home/x".
    const size_t slash = file.path.rfind('/');
    const std::string name = file.path.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : file.path.substr(0, slash);
    // "&&" shows one "&" in a menu; the number is the item's key.
    std::string shown;
    for (char c : name + " - " + folder) {
        if (c == '&') shown += '&';
        shown += c;
    }
    return "&" + std::to_string(index + 1) + " " + shown;
}

void RecentFiles_Remember(RecentKind kind, const std::string& path) {
    // Read, add, write; without a data folder Load gives an empty list and Save writes nothing.
    std::vector<RecentFile> files = RecentFiles_Load();
    RecentFiles_Add(&files, kind, path);
    RecentFiles_Save(files);
}

std::vector<RecentFile> RecentFiles_Load() {
    char path[kPathMax];
    return ListPath(path) ? RecentFiles_Read(path) : std::vector<RecentFile>();
}

bool RecentFiles_Save(const std::vector<RecentFile>& files) {
    char path[kPathMax];
    return ListPath(path) && RecentFiles_Write(path, files);
}
