// libsndfile, opened (dlopen "libsndfile.so.1") at the first FLAC or Ogg Vorbis file written
// or read, not at program start, so that a program that never touches such a file neither
// needs nor loads it. Shared by the export (sound_export.h) and the import (sound_import.h).
// Any thread.
#pragma once

#include <sndfile.h>

#include <string>

// The functions of libsndfile that the export and the import call, resolved by name.
struct SndfileApi {
    SNDFILE* (*open_virtual)(SF_VIRTUAL_IO*, int, SF_INFO*, void*) = nullptr;
    sf_count_t (*writef_short)(SNDFILE*, const short*, sf_count_t) = nullptr;
    sf_count_t (*readf_short)(SNDFILE*, short*, sf_count_t) = nullptr;
    sf_count_t (*readf_float)(SNDFILE*, float*, sf_count_t) = nullptr;
    int (*error)(SNDFILE*) = nullptr;
    int (*command)(SNDFILE*, int, void*, int) = nullptr;
    int (*set_string)(SNDFILE*, int, const char*) = nullptr;
    const char* (*strerror)(SNDFILE*) = nullptr;
    const char* (*error_number)(int) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
};

// The library's functions, loaded on the first call (and again when tests name another
// library, SoundExport_SetLibraryNameForTests); null with `cause` (may be null) naming the
// library and saying why when it cannot be loaded (a library, not a file the user chose: the
// cause is words, not a FileError). The library stays loaded for the life of the process.
const SndfileApi* SndfileLibrary_Load(std::string* cause);
