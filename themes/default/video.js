// The script of video.page: a film full screen, its title bar and transport shown over it
// on a key and hidden again a few seconds after the last one.

function VideoPage() {}
VideoPage.prototype = new baseClass();

// How long the bars stay after the last key, and how often their times are read, in
// milliseconds.
var kShowFor = 5000;
var kRefreshInterval = 500;
// How far Left and Right jump while the bars are hidden, in seconds.
var kBackSeconds = 10;
var kAheadSeconds = 30;
// The player's speed states (GetPlaySpeed) that are not normal play: 1 paused, 2 to 4
// fast, 5 to 7 backwards, 8 to 10 slow; each has a text "video.speed.N".
var kFirstSpeed = 1;
var kLastSpeed = 10;
// The picture's shapes in the order the picture choice steps through them: the aspect
// ratio the film is shown at (0: its own) and the zoom (0 automatic, 1 whole picture,
// 2 filling the screen, 3 the given factor).
var kPictureModes = [
  {text: "video.picture.auto", aspect: 0, zoom: 0, level: 1},
  {text: "video.picture.standard", aspect: 4 / 3, zoom: 1, level: 1},
  {text: "video.picture.wide", aspect: 16 / 9, zoom: 1, level: 1},
  {text: "video.picture.cinema", aspect: 2.35, zoom: 1, level: 1},
  {text: "video.picture.fill", aspect: 0, zoom: 2, level: 1},
  {text: "video.picture.zoom", aspect: 0, zoom: 3, level: 1.25}
];
var kSubtitlesOff = "$subtitleoff$";
// The transport's share of the page's height (its overlay's 150 of the layout's 480
// lines): while it shows, the subtitle drawn into the film keeps above it.
var kTransportShare = 150 / 480;

// Milliseconds since the last key while the bars show; -1 while they are hidden.
var shownFor = -1;
var sinceRefresh = 0;
var pictureMode = 0;
// The film's bookmarks (its chapters), or null.
var bookmarks = null;
// Set once the film plays: the stop that makes room for it before it starts does not
// end the page.
var started = false;
// Set once the page has stopped the film and is on its way out.
var leaving = false;

function BarsShown() {
  return shownFor >= 0;
}

function ShowBars(show) {
  if (show == BarsShown())
    return;
  Control("header").visible = show;
  Control("transport").visible = show;
  player.SetSubtitleClearance(show ? kTransportShare : 0);
  shownFor = show ? 0 : -1;
  if (show) {
    page.SetFocus("playpause");
    Refresh();
  }
}

// A key was pressed: the bars show, for another while.
function Touch() {
  if (BarsShown())
    shownFor = 0;
  else
    ShowBars(true);
}

// The time texts, and the time bar's marker with the played part lit up to it.
function ShowFilmTime() {
  var position = ShowTime(true);
  var bar = Control("timebar");
  bar.SetCurrent(position);
  bar.SetOnOffCount(2);
  bar.SetOnOffValue(0, 0);
  bar.SetOnOffValue(1, position);
  ShowChapter(Seconds(player.GetCurrentMediaTime()));
}

function ShowSpeed() {
  var speed = player.GetPlaySpeed();
  Control("state").SetText(speed >= kFirstSpeed && speed <= kLastSpeed ? Text("video.speed." + speed) : "");
}

function ShowStreams() {
  var audio = player.GetAudioLang();
  var subtitle = player.GetSubtitle();
  Control("audio").SetText(Text("video.audio", audio ? audio : Text("video.audiodefault")));
  Control("subtitles")
      .SetText(Text("video.subtitles",
                    !subtitle                       ? Text("video.subtitlesnone")
                        : subtitle == kSubtitlesOff ? Text("video.subtitlesoff")
                                                    : subtitle));
  Control("picture").SetText(Text("video.picture", Text(kPictureModes[pictureMode].text)));
}

// Chapters: a disc's, or the bookmarks of a file; the chapter buttons only where there are any.
function HasChapters() {
  return player.GetPlayerMode() == playermodeDVD || (bookmarks !== null && bookmarks.Count > 0);
}

function ShowChapter(elapsed) {
  var chapters = HasChapters();
  Control("previous").visible = chapters;
  Control("next").visible = chapters;
  var text = "";
  if (player.GetPlayerMode() == playermodeDVD) {
    text = player.GetCurrentDVDTitleChapter() || "";
  } else if (chapters) {
    var current = 0;
    for (var i = 0; i < bookmarks.Count; i++)
      current += bookmarks.GetTime(i) <= elapsed ? 1 : 0;
    text = Text("video.chapter", current, bookmarks.Count);
  }
  Control("chapter").SetText(text);
}

// The film that plays, and its chapters.
function ShowFilm() {
  var item = player.GetMediaItem();
  bookmarks = item ? lumaro.GetBookmarks(item, true) : null;
  Refresh();
}

function Refresh() {
  var item = player.GetMediaItem();
  Control("title").SetText(item ? item.GetTitle() : "");
  ShowFilmTime();
  ShowSpeed();
  ShowStreams();
}

function StepPicture() {
  pictureMode = (pictureMode + 1) % kPictureModes.length;
  var mode = kPictureModes[pictureMode];
  player.SetAspectRatio(mode.aspect);
  // The zoom command also places the picture again for the new aspect ratio.
  player.SetVideoZoom(mode.zoom, mode.level);
  ShowStreams();
}

// Play and pause; from fast or slow play back to normal play.
function PlayPause() {
  if (player.paused || player.GetPlaySpeed() != 0)
    player.Resume();
  else
    player.Pause();
}

// Ends the film where it is and returns to the page before.
function Leave() {
  if (leaving)
    return;
  leaving = true;
  if (player.playing)
    player.Stop(false);
  osd.Back(1);
}

VideoPage.prototype.InitPage = function (param1, param2, bag) {
  var zoom = player.GetZoom();
  pictureMode = zoom == 2 ? 4 : zoom == 3 ? 5 : 0;
  started = player.playingvideo;
  ShowFilm();
};

// Leaving the page, whichever way, ends the film.
VideoPage.prototype.OnExit = function (bag, forward) {
  leaving = true;
  if (player.playing)
    player.Stop(false);
  // The next film starts with its subtitle at the bottom.
  player.SetSubtitleClearance(0);
};

VideoPage.prototype.OnMessage = function (vmsg) {
  switch (vmsg) {
  case vmsgFastForward:
    player.Scan(true);
    Touch();
    return true;
  case vmsgRewind:
    player.Scan(false);
    Touch();
    return true;
  case vmsgSlowForward:
    player.Slow();
    Touch();
    return true;
  case vmsgPlay:
    PlayPause();
    Touch();
    return true;
  case vmsgLanguage:
    player.ChangeLanguage();
    Touch();
    return true;
  case vmsgSubtitle:
    player.ChangeSubtitle();
    Touch();
    return true;
  case vmsgBack:
    if (BarsShown())
      ShowBars(false);
    else
      Leave();
    return true;
  case vmsgLeft:
  case vmsgRight:
    if (BarsShown())
      break;
    if (vmsg == vmsgLeft)
      player.Replay(kBackSeconds);
    else
      player.Skip(kAheadSeconds);
    Touch();
    return true;
  case vmsgUp:
  case vmsgDown:
  case vmsgSelect:
  case vmsgMore:
  case vmsgOSD:
    if (BarsShown())
      break;
    ShowBars(true);
    return true;
  }
  if (BarsShown())
    shownFor = 0;
  return MediaPage.prototype.OnMessage.call(this, vmsg);
};

VideoPage.prototype.OnSelect = function (control) {
  switch (control.id) {
  case "rewind":
    player.Scan(false);
    break;
  case "playpause":
    PlayPause();
    break;
  case "fastforward":
    player.Scan(true);
    break;
  case "slow":
    player.Slow();
    break;
  case "stop":
    Leave();
    return true;
  case "previous":
    player.Previous();
    break;
  case "next":
    player.Next();
    break;
  case "audio":
    player.ChangeLanguage();
    break;
  case "subtitles":
    player.ChangeSubtitle();
    break;
  case "picture":
    StepPicture();
    break;
  default:
    return false;
  }
  Touch();
  Refresh();
  return true;
};

// Moving the time bar's marker seeks there.
VideoPage.prototype.OnControlNotify = function (control, nc, param1, param2) {
  if (nc == kSliderMoved && control.id == "timebar") {
    SeekTo(control.GetNext());
    Touch();
  }
};

VideoPage.prototype.OnTimeElapsed = function (elapsed) {
  if (!BarsShown())
    return false;
  // The bars stay while the film is paused.
  shownFor = player.paused ? 0 : shownFor + elapsed;
  if (shownFor >= kShowFor) {
    ShowBars(false);
    return true;
  }
  sinceRefresh += elapsed;
  if (sinceRefresh < kRefreshInterval)
    return false;
  sinceRefresh = 0;
  ShowFilmTime();
  ShowSpeed();
  return true;
};

VideoPage.prototype.OnEvent = function (name) {
  MediaPage.prototype.OnEvent.call(this, name);
  switch (name) {
  // The film may start after the page opened.
  case "player.startplayvideo":
    started = true;
    ShowFilm();
    break;
  case "player.fullstop":
    if (started)
      Leave();
    break;
  case "player.playbackfailure":
    Leave();
    break;
  case "player.pause":
  case "player.resume":
  case "player.playspeedchange":
    ShowSpeed();
    Touch();
    break;
  case "player.subtitlechange":
  case "player.languagechange":
    ShowStreams();
    break;
  }
};

baseClass = VideoPage;
