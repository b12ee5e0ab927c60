// Description of a voice file (.qvvoice) for the file information panel and the CLI's info
// command: the file name and the number of units, or the reason it could not be read.
#include <string>

#include "engine/sources/data_descriptor.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/voice.h"

bool SoundFileInfo_DescribeVoice(const char* path, std::string* text) {
    if (path == nullptr || text == nullptr) return false;
    *text = "error";
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenFile(&descriptor, path)) return false;
    Voice voice;
    bool newer_format = false;
    bool read = VoiceFile_Read(&descriptor, &voice, &newer_format);
    DataDescriptor_Close(&descriptor);
    int32_t unit_count = voice.unit_count;
    Voice_ReleaseUnits(voice.units.data(), voice.unit_count);
    if (!read) {
        if (newer_format) *text = "new format";
        return false;
    }
    *text = SoundFileInfo_VoiceText(path, unit_count);
    return true;
}
