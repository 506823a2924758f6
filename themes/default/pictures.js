// Shared by the picture pages: the slideshow's settings and its start.

// The slideshow's own settings (per user, product key). The player itself reads
// "SlideShowDelay" (seconds a picture stays) and "SlideShowEffect" (cross-fade and pan
// and zoom); the pages pass shuffle and repeat when a show starts, and start the play
// queue behind the pictures when "SlideShowMusic" is on.
var kSlideShowDelay = "SlideShowDelay";
var kSlideShowEffect = "SlideShowEffect";
var kSlideShowShuffle = "SlideShowShuffle";
var kSlideShowRepeat = "SlideShowRepeat";
var kSlideShowMusic = "SlideShowMusic";

// The defaults the player and these pages take while a setting was never written.
var kSlideShowDefaults =
    {SlideShowDelay: 6, SlideShowEffect: true, SlideShowShuffle: false, SlideShowRepeat: false, SlideShowMusic: true};

function SlideShowFlag(name) {
  return settings.GetBoolValue(name, kSlideShowDefaults[name]) ? true : false;
}

// The global bag through which the full-screen page tells the grid that opened it which
// picture it showed last.
var kViewerBag = "pictureviewer";

// Starts the play queue behind a slideshow: only when nothing plays and the queue holds
// music, so a video never takes the pictures' place.
function StartSlideShowMusic() {
  if (!SlideShowFlag(kSlideShowMusic) || player.playing)
    return;
  var queue = player.GetQueue();
  if (queue && queue.Count > 0 && queue.Item(0).IsDerivedFromClass("object.item.audioItem"))
    player.PlayQueue(-1);
}

// Shows the pictures of a list (a grid, or a collection of the library) full screen from
// the entry at `start` (a row of the list): paused shows that one picture, else the
// slideshow runs. False when the list holds no picture.
function ShowPicturesFullScreen(list, start, paused) {
  player.ShowPictures(list, start, paused, SlideShowFlag(kSlideShowShuffle), SlideShowFlag(kSlideShowRepeat), false);
  if (!player.slideshow)
    return false;
  if (!paused)
    StartSlideShowMusic();
  osd.GetPropertyBag(kViewerBag).RemoveAll();
  osd.Navigate("slideshow.page");
  return true;
}
