// The script of status.page, the chrome over every page: the clock, the transporter that
// follows the player, the transport keys wherever the user is, the dialog and notification
// buttons, and the program's end.

// The chrome is no media page: it derives from the engine's page base.
function StatusPage() {}
StatusPage.prototype = new PageBase();

// How far Skip and Replay jump, in seconds.
var kSkipSeconds = 30;
var kReplaySeconds = 10;
// The player's volume runs from 0 to 100; the slider from 0 to 1.
var kVolumeStep = 10;
// The dialog answers of the dialog's buttons.
var kAnswers = {
  dialogyes: mbYes,
  dialogno: mbNo,
  dialogok: mbOK,
  dialogcancel: mbCancel,
  dialogskip: mbSkip,
  dialogcancel2: mbCancel2
};
// How often the clock and the transporter are brought up to date, in milliseconds.
var kRefreshInterval = 500;

var sinceRefresh = kRefreshInterval;

function ShowClock() {
  Show("clock", ClockText());
}

function CurrentTitle() {
  var item = player.playing ? player.GetMediaItem() : null;
  return item ? item.GetTitle() : "";
}

function ShowPlayer() {
  var playing = player.playing;
  var title = CurrentTitle();
  Show("nowtitle", title ? title : Text("status.nothing"));
  var elapsed = playing ? Seconds(player.GetCurrentMediaTime()) : 0;
  var total = playing ? Seconds(player.GetTotalMediaTime()) : 0;
  var bar = Control("timebar");
  var position = total > 0 ? elapsed / total : 0;
  bar.SetCurrent(position);
  bar.SetOnOffCount(2);
  bar.SetOnOffValue(0, 0);
  bar.SetOnOffValue(1, position);
  Show("timetext", playing ? Text("status.time", LengthText(elapsed), LengthText(total)) : "");
  // A playing player offers "pause", a paused or stopped one "play".
  var pausable = playing && !player.paused;
  Control("play").visible = !pausable;
  Control("pause").visible = pausable;
  Control("volume").SetCurrent(player.muted ? 0 : Math.min(player.GetVolume(), 100) / 100);
}

function ToggleMute() {
  if (player.muted)
    player.Unmute();
  else
    player.Mute();
}

function ChangeVolume(step) {
  var volume = Math.max(0, Math.min(100, Math.min(player.GetVolume(), 100) + step));
  player.SetVolume(volume);
}

StatusPage.prototype.InitPage = function (param1, param2, bag) {
  ShowClock();
  ShowPlayer();
};

StatusPage.prototype.OnMessage = function (vmsg) {
  switch (vmsg) {
  case vmsgPower:
    osd.Close(smClose);
    return true;
  case vmsgPause:
    return TogglePause();
  case vmsgPlay:
    // Play on a paused player goes on; otherwise the page plays what has the focus.
    if (!player.paused)
      return false;
    player.Resume();
    return true;
  case vmsgStop:
    if (!player.playing)
      return false;
    player.Stop();
    return true;
  case vmsgNext:
    if (!player.playing)
      return false;
    player.Next();
    return true;
  case vmsgPrevious:
    if (!player.playing)
      return false;
    player.Previous();
    return true;
  case vmsgSkip:
    if (!player.playing)
      return false;
    player.Skip(kSkipSeconds);
    return true;
  case vmsgReplay:
    if (!player.playing)
      return false;
    player.Replay(kReplaySeconds);
    return true;
  case vmsgMute:
    ToggleMute();
    return true;
  case vmsgVolumeUp:
    ChangeVolume(kVolumeStep);
    return true;
  case vmsgVolumeDown:
    ChangeVolume(-kVolumeStep);
    return true;
  }
  return false;
};

StatusPage.prototype.OnSelect = function (control) {
  var id = control.id;
  if (kAnswers[id]) {
    osd.EndDialog(kAnswers[id]);
    return true;
  }
  switch (id) {
  case "notifButton1":
    osd.EndNotification(0);
    return true;
  case "notifButton2":
    osd.EndNotification(1);
    return true;
  case "play":
  case "pause":
    TogglePause();
    return true;
  case "stop":
    player.Stop();
    return true;
  case "previous":
    player.Previous();
    return true;
  case "next":
    player.Next();
    return true;
  case "mute":
    ToggleMute();
    return true;
  case "hidetransporter":
    osd.ShowTransporter(false);
    return true;
  case "showtransporter":
    osd.ShowTransporter(true);
    return true;
  case "maximize":
    osd.MaximizeWindow();
    return true;
  case "restore":
    osd.RestoreWindow();
    return true;
  case "closewindow":
    osd.Close(smClose);
    return true;
  }
  return false;
};

// The time bar seeks and the volume bar sets the volume when the user moves them.
StatusPage.prototype.OnControlNotify = function (control, nc, param1, param2) {
  if (nc != kSliderMoved)
    return;
  if (control.id == "timebar")
    SeekTo(control.GetNext());
  else if (control.id == "volume")
    player.SetVolume(Math.round(control.GetNext() * 100));
};

StatusPage.prototype.OnTimeElapsed = function (elapsed) {
  sinceRefresh += elapsed;
  if (sinceRefresh < kRefreshInterval)
    return false;
  sinceRefresh = 0;
  ShowClock();
  ShowPlayer();
  return true;
};

StatusPage.prototype.OnEvent = function (name) {
  if (name == "lumaro.close") {
    osd.FinalizeClose(true);
    return;
  }
  if (name.indexOf("player.") == 0)
    ShowPlayer();
};
baseClass = StatusPage;
