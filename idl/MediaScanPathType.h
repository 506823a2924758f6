#pragma once
// What an import folder holds (type library LumaroUIExt).
enum MediaScanPathType : int {
    msptNotMedia = -1,
    msptNotDetermined = 0,
    msptMixed = 1,
    msptMusic = 2,
    msptOtherAudio = 3,
    msptMovie = 4,
    msptMusicVideo = 5,
    msptOtherVideo = 6,
    msptPicture = 7,
};
