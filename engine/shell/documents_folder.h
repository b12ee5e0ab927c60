// The folder where a Load or Save dialog starts when no folder was used yet: the user's
// documents folder (XDG_DOCUMENTS_DIR of the user-dirs.dirs file) when it exists, else the home
// folder. An installed program's own folder is nobody's place for files. No Qt.
#pragma once

#include <string>

// From `home` ($HOME) and `config_home` ($XDG_CONFIG_HOME; null or empty: home/.config).
// "/" when not even the home folder exists.
std::string DocumentsFolder_Find(const char* home, const char* config_home);
// The same from this process's environment.
std::string DocumentsFolder_Here();
