// What the file chooser lists, with no Qt: the drive list (the root, the home folder and the
// mounted local volumes), the entries of one folder, and the folder one level up.
//
// Every function runs on the interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sources/chooser/preview_loader.h"

struct ChooserEntry {
    std::string name; // as the file system gives it (bytes, normally UTF-8)
    ChooserKind kind = CHOOSER_NONE;
};

// "/" first, then the home folder, then the mount points of local volumes, each once and
// each an existing folder.
std::vector<std::string> ChooserDrives_List();
// The same from the text of a mounts table (the format of /proc/self/mounts) and a home
// folder; `is_folder` decides which mount points exist as folders.
std::vector<std::string> ChooserDrives_FromMounts(const std::string& mounts_text,
                                                  const std::string& home,
                                                  bool (*is_folder)(const std::string& path));

// True when `path` names an existing folder (links followed).
bool ChooserFolder_Exists(const std::string& path);
// The folder's folders and the files of the requested kinds (bit set 1 sound files: .wav,
// .flac, .ogg, .oga; 2 .qvvoice; 4 .qvnoise), folders and files together in name order
// without regard to case, "." and ".." left out. False,
// with `entries` empty, when the folder cannot be read.
bool ChooserFolder_List(const std::string& folder, ChooserKinds kinds,
                        std::vector<ChooserEntry>* entries);
// True for "/" (and "//", ...): the top of the tree, where ".." leads to the drive list.
bool ChooserFolder_IsRoot(const std::string& folder);
// The folder with its last element removed: "/a/b" and "/a/b/" give "/a", "/a" gives "/".
std::string ChooserFolder_Parent(const std::string& folder);
