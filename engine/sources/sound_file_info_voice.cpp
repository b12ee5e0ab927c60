// Description of a voice file (.qvvoice) for the file information panel and the CLI's info
// command: the file name and the number of units, or the reason it could not be read.
#include <string>

#include "engine/sources/data_descriptor.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/voice.h"

bool SoundFileInfo_DescribeVoice(const char* path, std::string* text, FileError* error) {
    FileError_Clear(error);
    if (path == nullptr || text == nullptr) {
        SoundFileInfo_ReadFailure(path, false, kFileCauseNotVoice, error);
        return false;
    }
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenFile(&descriptor, path)) {
        SoundFileInfo_ReadFailure(path, false, kFileCauseNotVoice, error);
        return false;
    }
    Voice voice;
    bool newer_format = false;
    bool read = VoiceFile_Read(&descriptor, &voice, &newer_format);
    DataDescriptor_Close(&descriptor);
    int32_t unit_count = voice.unit_count;
    Voice_ReleaseUnits(voice.units.data(), voice.unit_count);
    if (!read) {
        SoundFileInfo_ReadFailure(path, newer_format, kFileCauseNotVoice, error);
        return false;
    }
    *text = SoundFileInfo_VoiceText(path, unit_count);
    return true;
}
