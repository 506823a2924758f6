/*
 * Gives the player's C++ code one constant for each event name, so that the place that fires an
 * event never spells the text itself. A constant is passed as the name to FireEvent, as MountImage
 * does with kMounting, and the text is all that reaches the page. Renaming a constant therefore
 * affects only C++ code, while changing its text silently cuts off the pages that compare with the
 * old one. The constants hold no state and need no order of use.
 */
#pragma once
// The names the player fires to the pages. An event carries no arguments: a page reads
// what it needs back through the player. Pages compare the names exactly.
namespace PlayerEvent {

// Being inline, each array is one object shared by all source files that include the header. As an
// array and not a pointer, its sizeof counts the ending null character as well.
inline constexpr wchar_t kPrePlay[] = L"player.preplay";
inline constexpr wchar_t kSelectStartMethod[] = L"player.selectstartmethod";
inline constexpr wchar_t kStartPlayVideo[] = L"player.startplayvideo";
inline constexpr wchar_t kStartPlayAudio[] = L"player.startplayaudio";
inline constexpr wchar_t kEnterDvd[] = L"player.enterdvd";
inline constexpr wchar_t kEnterPbc[] = L"player.enterpbc";
inline constexpr wchar_t kEnterCd[] = L"player.entercd";
inline constexpr wchar_t kPlaybackFailure[] = L"player.playbackfailure";
inline constexpr wchar_t kStop[] = L"player.stop";
inline constexpr wchar_t kNoNum[] = L"player.nonum";
inline constexpr wchar_t kFullStop[] = L"player.fullstop";
inline constexpr wchar_t kNotEnoughData[] = L"player.notenoughdata";
inline constexpr wchar_t kPause[] = L"player.pause";
inline constexpr wchar_t kResume[] = L"player.resume";
inline constexpr wchar_t kPlaySpeedChange[] = L"player.playspeedchange";
inline constexpr wchar_t kDvdPlayNext[] = L"player.dvdplaynext";
inline constexpr wchar_t kDvdPlayPrev[] = L"player.dvdplayprev";
inline constexpr wchar_t kTvStandardChange[] = L"player.tvstandardchange";
inline constexpr wchar_t kZoomChange[] = L"player.zoomchange";
inline constexpr wchar_t kVideoPosChange[] = L"player.videoposchange";
inline constexpr wchar_t kBookmarkNav[] = L"player.bookmarknav";
inline constexpr wchar_t kDvdRegionError[] = L"player.dvdregionerror";
inline constexpr wchar_t kDvdParentalLock[] = L"player.dvdparentallock";
inline constexpr wchar_t kDvdError[] = L"player.dvderror";
inline constexpr wchar_t kAudioChannelChanged[] = L"player.audiochannelchanged";
inline constexpr wchar_t kMute[] = L"player.mute";
inline constexpr wchar_t kNoMute[] = L"player.nomute";
inline constexpr wchar_t kVolumeChanged[] = L"player.volumechanged";
inline constexpr wchar_t kSubtitleChange[] = L"player.subtitlechange";
inline constexpr wchar_t kAngleChange[] = L"player.anglechange";
inline constexpr wchar_t kLanguageChange[] = L"player.languagechange";
inline constexpr wchar_t kSourceAspectRatioChanged[] = L"player.sourceaspectratiochanged";
inline constexpr wchar_t kAddedToPlayQueue[] = L"player.addedtoplayqueue";
inline constexpr wchar_t kPlaylistChanged[] = L"player.playlistchanged";
inline constexpr wchar_t kAddedToBuildList[] = L"player.addedtobuildlist";
inline constexpr wchar_t kDriveInserted[] = L"player.driveinserted";
inline constexpr wchar_t kDiskDriveMediaItemChange[] = L"player.diskdrivemediaitemchange";
// MountImage fires this after the unmount command and just before the mount command, and only when
// a mount command is configured. It announces the attempt, not its success: a command that fails
// afterwards is logged without another event from there.
inline constexpr wchar_t kMounting[] = L"player.mounting";
inline constexpr wchar_t kStartSlideshow[] = L"player.startslideshow";
inline constexpr wchar_t kStopSlideshow[] = L"player.stopslideshow";
inline constexpr wchar_t kSlideshowPictureChange[] = L"player.slideshowpicturechange";
// The picture the slideshow shows now could not be read or decoded: its layer is empty.
inline constexpr wchar_t kSlideshowPictureFailure[] = L"player.slideshowpicturefailure";
inline constexpr wchar_t kStartScreensaver[] = L"player.startscreensaver";

} // namespace PlayerEvent
