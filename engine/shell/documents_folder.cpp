// The user's documents folder from user-dirs.dirs.
#include "engine/shell/documents_folder.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/absolute/path"; "" when the file names none. The
// file is the shell-quoted form that xdg-user-dirs writes: a value in double quotes, starting
// with $HOME/ or /, with \ before a quote, a dollar sign or a backslash.
std::string DocumentsEntry(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        if (!closed) continue;
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found;
}

} // namespace

std::string DocumentsFolder_Find(const char* home, const char* config_home) {
    const std::string home_folder = home != nullptr ? home : "";
    std::string config =
        config_home != nullptr && config_home[0] == '/' ? config_home : home_folder + "/.config";
    if (!home_folder.empty() || (config_home != nullptr && config_home[0] == '/')) {
        std::string documents = DocumentsEntry(config + "/user-dirs.dirs", home_folder);
        // Without a setting, the folder that xdg-user-dirs would make.
        if (documents.empty() && !home_folder.empty()) documents = home_folder + "/Documents";
        if (IsFolder(documents)) return documents;
    }
    if (IsFolder(home_folder)) return home_folder;
    return "/";
}

std::string DocumentsFolder_Here() {
    return DocumentsFolder_Find(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
}
