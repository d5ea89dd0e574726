/*
 * Builds one table with the FFmpeg versions of the decoder, encoder, video and remux functions and
 * returns its address through an exported, unmangled symbol that can be looked up by name. The
 * first call fills the static table; later calls return the same pointer.
 */
#include "platform/MediaModule.h"
#include "platform/ffmpeg/FfmpegMedia.h"

extern "C" __attribute__((visibility("default"))) const MediaModuleTable* ZubranoMediaModule()
{
    static const MediaModuleTable table = [] {
        MediaModuleTable t;
        t.mt_OpenDecoder = &FfmpegDecoder::Open;
        t.mt_CreateEncoder = &FfmpegEncoder::Create;
        t.mt_OpenVideo = &FfmpegVideoReader::Open;
        t.mt_ListAudioEncoders = &FfmpegListAudioEncoders;
        t.mt_EncoderFormats = &FfmpegEncoderFormats;
        t.mt_EncoderFileExtension = &FfmpegEncoderFileExtension;
        t.mt_VideoLengthMs = &FfmpegVideoLengthMs;
        t.mt_RemuxVideoWithSound = &FfmpegRemuxVideoWithSound;
        t.mt_StreamCount = &FfmpegStreamCount;
        return t;
    }();
    return &table;
}
