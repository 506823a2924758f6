// Shared by the pages of the default theme: the media pages have it from their page class
// "media" (classes.style) and derive from MediaPage; the chrome, settings and import load
// it themselves and derive from the engine's PageBase. (The page that says a page failed
// stands alone, so that it shows even when a shared script does not load.) Texts from the
// string tables, controls and times, the library's searches, the play queue, and the keys
// every media page answers the same way.

// The text of a string id, with %1 to %4 filled in.
function Text(id, first, second, third, fourth) {
  function Given(value) {
    return value === undefined ? "" : value;
  }
  return osd.FormatString("$" + id + "$", Given(first), Given(second), Given(third), Given(fourth));
}

// A control of the page.
function Control(id) {
  return page.GetControl(id);
}

// The notification of a slider the user moved (the controls' CTRLN_SliderPosChange, which
// page scripts do not see by name).
var kSliderMoved = 3;

// Shows a text in a control of the page; no text as an empty one.
function Show(id, text) {
  Control(id).SetText(text || "");
}

// A value as a quoted literal of a search criterion.
function Quoted(value) {
  return "\"" + lumaro.EscapeUPnPString(value) + "\"";
}

var kAudioItems = "upnp:class derivedfrom \"object.item.audioItem\"";
var kVideoItems = "upnp:class derivedfrom \"object.item.videoItem\"";
var kPictureItems = "upnp:class derivedfrom \"object.item.imageItem\"";
var kMusicAlbums = "upnp:class = \"object.container.album.musicAlbum\"";
var kMusicArtists = "upnp:class = \"object.container.person.musicArtist\"";
var kMusicGenres = "upnp:class = \"object.container.genre.musicGenre\"";
var kTrackOrder = "+upnp:album,+upnp:originalTrackNumber,+dc:title";

// A live search of the library, waited for: for the tracks that are played or queued at once.
function SearchLibrary(criteria, sort) {
  return lumaro.Search(criteria, "*", sort, false, false, false, null);
}

// Binds a list or grid to a live search of the library that returns at once and fills
// itself while it runs: the control shows each row as it comes, so a long list never
// holds the interface. (A collection page gives the control the focus once it has rows.)
function BindLibrary(control, criteria, sort) {
  control.BindData(lumaro.Search(criteria, "*", sort, false, false, true, null), false, "");
}

// The tracks of an album container, in track order.
function AlbumTracks(album) {
  return SearchLibrary(kAudioItems + " and upnp:album = " + Quoted(album.GetTitle()) + AlbumArtistCriterion(album),
                       "+upnp:originalTrackNumber,+dc:title");
}

// Albums of one title by different artists are told apart by the album's artist.
function AlbumArtistCriterion(album) {
  var artist = album.GetPropertyStringValue("upnp:artist");
  return artist ? " and upnp:artist = " + Quoted(artist) : "";
}

// Every track a container of the music library stands for: an album's, an artist's or
// a genre's.
function TracksOf(item) {
  if (item.IsDerivedFromClass("object.container.album.musicAlbum"))
    return AlbumTracks(item);
  if (item.IsDerivedFromClass("object.container.person.musicArtist"))
    return SearchLibrary(kAudioItems + " and upnp:artist = " + Quoted(item.GetTitle()), kTrackOrder);
  if (item.IsDerivedFromClass("object.container.genre.musicGenre"))
    return SearchLibrary(kAudioItems + " and upnp:genre = " + Quoted(item.GetTitle()), kTrackOrder);
  return null;
}

// A playlist to show or play: an automatic playlist of the given kind, or a stored one.
function OpenPlaylist(source, title) {
  return typeof source == "number" ? lumaro.GetAutoPlaylist(source, title, "", "", false)
                                   : lumaro.GetPlaylist(source, false);
}

// Makes the items (an array) a new play queue and plays it from its first item.
function PlayItems(items) {
  if (items.length == 0)
    return false;
  player.StopQueue();
  var queue = lumaro.CreatePlaylist("");
  for (var i = 0; i < items.length; i++)
    queue.AddItem(items[i]);
  player.StartQueuePlaylist(queue);
  return true;
}

// Makes the items of a collection the play queue and plays it from the item at `start`.
// The queue starts with the chosen item; the items before it join ahead of it once it
// plays (CompleteQueue), so the collection is the queue in its own order.
function PlayCollection(collection, start) {
  var items = ItemsOf(collection);
  if (!(start > 0 && start < items.length))
    start = 0;
  var pending = osd.GetPropertyBag("queuestart");
  pending.RemoveAll();
  if (!PlayItems(items.slice(start)))
    return false;
  if (start > 0) {
    pending.AddProperty("items", collection);
    pending.AddProperty("count", start);
  }
  return true;
}

// Puts the items that come before the chosen one ahead of it in the queue, once the
// queue plays.
function CompleteQueue() {
  var pending = osd.GetPropertyBag("queuestart");
  if (pending.Count() == 0)
    return;
  var items = pending.GetPropertyByName("items");
  var count = pending.GetPropertyByName("count");
  pending.RemoveAll();
  var queue = player.GetQueue();
  if (!queue)
    return;
  for (var i = 0; i < count; i++)
    queue.InsertItem(i, items.Item(i));
}

// Adds items to the end of the play queue; an empty queue starts playing its first item.
// A stored playlist that plays is never extended: a new queue replaces it.
function AddToQueue(items) {
  var queue = player.GetQueue();
  if (queue && !queue.IsTempList()) {
    player.StopQueue();
    queue = null;
  }
  if (!queue) {
    player.StartQueue();
    queue = player.GetQueue();
  }
  if (!queue)
    return false;
  var added = false;
  for (var i = 0; i < items.length; i++)
    added = queue.AddItem(items[i]) || added;
  return added;
}

// The items of a collection as an array.
function ItemsOf(collection) {
  var items = [];
  for (var i = 0; collection && i < collection.Count; i++)
    items.push(collection.Item(i));
  return items;
}

// The items of a track, or of a container: what adding it to the queue adds.
function QueueItems(item) {
  return item.IsContainer() ? ItemsOf(TracksOf(item)) : [item];
}

// ---- Times ----

// "0:03:07" of the player as "3:07"; hours only when there are any.
function ShortTime(text) {
  if (!text)
    return "";
  while (text.length > 4 && (text.charAt(0) == "0" || text.charAt(0) == ":"))
    text = text.substring(1);
  return text;
}

// Seconds of a player's time text "h:mm:ss".
function Seconds(text) {
  var total = 0;
  var parts = (text || "").split(":");
  for (var i = 0; i < parts.length; i++)
    total = total * 60 + (parseInt(parts[i], 10) || 0);
  return total;
}

// Seconds as a length, the way the player writes its times: "2:03", "1:02:03" from an hour.
function LengthText(seconds) {
  function TwoDigits(n) {
    return (n < 10 ? "0" : "") + n;
  }
  seconds = Math.max(0, Math.floor(seconds));
  var minutes = Math.floor(seconds / 60) % 60;
  if (seconds < 3600)
    return minutes + ":" + TwoDigits(seconds % 60);
  return Math.floor(seconds / 3600) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
}

// The time of day as the user's locale writes it, without seconds (FormatTime's
// tfNoSeconds).
function ClockText() {
  var kNoSeconds = 1;
  return osd.FormatTime("", kNoSeconds, false, new Date());
}

// Shows the player's time in the page's texts "elapsed" and "duration" (empty while
// `shown` is false) and gives the share of the item that has played, from 0 to 1.
function ShowTime(shown) {
  var elapsed = shown ? player.GetCurrentMediaTime() : "";
  var total = shown ? player.GetTotalMediaTime() : "";
  Show("elapsed", ShortTime(elapsed));
  Show("duration", ShortTime(total));
  var length = Seconds(total);
  return length > 0 ? Math.min(1, Seconds(elapsed) / length) : 0;
}

// Moves what plays to the share of its length (0 to 1) chosen on a time bar.
function SeekTo(fraction) {
  var total = Seconds(player.GetTotalMediaTime());
  if (total <= 0)
    return;
  var target = Math.floor(total * Math.max(0, Math.min(1, fraction)));
  player.SetMediaTime("", Math.floor(target / 3600) + ":" + Math.floor(target / 60) % 60 + ":" + target % 60);
}

// Pauses what plays, or lets a paused player go on; false while nothing plays.
function TogglePause() {
  if (player.paused)
    player.Resume();
  else if (player.playing)
    player.Pause();
  else
    return false;
  return true;
}

// ---- The media pages ----

function MediaPage() {}
MediaPage.prototype = new baseClass();

// The transport keys, the remote's media buttons and the quick way to now playing.
MediaPage.prototype.OnMessage = function (vmsg) {
  switch (vmsg) {
  case vmsgPause:
    TogglePause();
    return true;
  case vmsgStop:
    player.Stop(false);
    return true;
  case vmsgNext:
    player.Next();
    return true;
  case vmsgPrevious:
    player.Previous();
    return true;
  case vmsgMusic:
    osd.Navigate("music.page");
    return true;
  case vmsgPicture:
    osd.Navigate("pictures.page");
    return true;
  case vmsgVideo:
    osd.Navigate("videos.page");
    return true;
  case vmsgNowPlaying:
    osd.Navigate("nowplaying.page");
    return true;
  }
  return false;
};

MediaPage.prototype.OnEvent = function (name) {
  if (name == "player.startplayaudio" || name == "player.startplayvideo")
    CompleteQueue();
};

// A page class for a page that shows one list or grid of the library (the control
// `controlId`): Select opens the focused entry (`Open`), Play plays it (`Play`: by
// default every track it stands for, or a track with the tracks after it), More adds it
// to the queue and says so in the page's text "hint". An empty control shows the text of
// `emptyTextId`.
function CollectionPage(controlId, emptyTextId) {
  function Collection() {}
  Collection.prototype = new MediaPage();

  Collection.prototype.Control = function () {
    return Control(controlId);
  };

  Collection.prototype.InitPage = function (param1, param2, bag) {
    this.Control().SetNoContentText(Text(emptyTextId));
    this.Bind(param1, param2);
  };

  // A control bound to a search that still runs was empty when the page opened and
  // could not take the focus then: it takes it with its first rows.
  Collection.prototype.OnTimeElapsed = function (elapsed) {
    var control = this.Control();
    if (!page.GetFocus() && control.GetCount() > 0)
      page.SetFocus(controlId);
  };

  Collection.prototype.Open = function (item, index) {
    this.Play(item, index);
  };

  Collection.prototype.Play = function (item, index) {
    var started =
        item.IsContainer() ? PlayCollection(TracksOf(item), 0) : PlayCollection(this.Control().GetBoundData(), index);
    if (started)
      osd.Navigate("nowplaying.page");
  };

  Collection.prototype.QueueItems = function (item, index) {
    return QueueItems(item);
  };

  // The focused entry's item and data index, or null on a group title or an empty control.
  Collection.prototype.Focused = function () {
    var control = this.Control();
    var row = control.GetSelectStateSelect();
    var index = row >= 0 ? control.GetDataIndex(row) : -1;
    if (index < 0)
      return null;
    // A bound control's rows are the items of its collection; an unbound one's carry
    // the data the page gave them.
    var bound = control.GetBoundData();
    return {item: bound ? bound.Item(index) : control.GetItemData(row), index: index, text: control.GetItemText(row)};
  };

  Collection.prototype.OnSelect = function (control) {
    if (control.id != controlId)
      return false;
    var focused = this.Focused();
    if (focused)
      this.Open(focused.item, focused.index);
    return true;
  };

  Collection.prototype.OnMessage = function (vmsg) {
    if (vmsg == vmsgPlay || vmsg == vmsgMore) {
      var focused = this.Focused();
      if (!focused)
        return true;
      if (vmsg == vmsgPlay) {
        this.Play(focused.item, focused.index);
      } else if (AddToQueue(this.QueueItems(focused.item, focused.index))) {
        var hint = Control("hint");
        if (hint)
          hint.SetText(Text("music.added", focused.text));
      }
      return true;
    }
    return MediaPage.prototype.OnMessage.call(this, vmsg);
  };

  return Collection;
}

// ---- Other media servers (network.page, netfolder.page, netsearch.page) ----

var kAudioClass = "object.item.audioItem";
var kVideoClass = "object.item.videoItem";
var kImageClass = "object.item.imageItem";

// The entries of a collection (or an array) that are items of the class, in order.
function ItemsOfClass(collection, itemClass) {
  var items = collection instanceof Array ? collection : ItemsOf(collection);
  var matching = [];
  for (var i = 0; i < items.length; i++) {
    if (!items[i].IsContainer() && items[i].IsDerivedFromClass(itemClass))
      matching.push(items[i]);
  }
  return matching;
}

// Plays a video on its own, full screen.
function PlayVideo(item) {
  if (PlayItems([item]))
    osd.Navigate("video.page");
}

// Plays or shows an item of another server that the control (bound to the item's folder
// or to a search) shows at data index `index`: a track with the tracks after it in the
// control, a video on its own, a picture with the control's pictures from it.
function OpenServerItem(control, item, index) {
  if (item.IsDerivedFromClass(kImageClass)) {
    player.ShowPictures(control, index, true, false, false, false);
    return;
  }
  if (item.IsDerivedFromClass(kVideoClass)) {
    PlayVideo(item);
    return;
  }
  if (item.IsDerivedFromClass(kAudioClass)
      && PlayItems(ItemsOfClass(ItemsOf(control.GetBoundData()).slice(index), kAudioClass)))
    osd.Navigate("nowplaying.page");
}

// Whether the player refused the address of the item it was to play, which another
// server named (a file of this computer, its own media server), or the address its
// playlist or page led to: its failure record is then a source failure that names the
// item's own address.
function AddressRefused(item) {
  var kSourceFailure = 1;
  return item != null && player.GetFailureType() == kSourceFailure && player.GetFailureUrl() == item.GetRes();
}

// ---- Discs (discs.page, dvd.page, cd.page) ----

// A disc's or drive's name as a user knows it: its title, or, for a title that is only
// a path (a drive, folder or disc image nobody named), the path's last name without
// its extension.
function DiscName(item) {
  var title = item ? item.GetTitle() : "";
  if (title.charAt(0) != "/")
    return title;
  var name = title.replace(/\/+$/, "");
  name = name.substring(name.lastIndexOf("/") + 1);
  var dot = name.lastIndexOf(".");
  return dot > 0 ? name.substring(0, dot) : name;
}

// A DVD that was left part-way does not start by itself: the player says so with
// "player.selectstartmethod" while the play request still runs, and the page asks once
// it has returned: Yes goes on from where the disc was left, No starts it again.
var discStartPending = false;

function NoteDiscStartChoice() {
  discStartPending = true;
}

function AskDiscStartIfPending() {
  var disc = discStartPending ? player.GetMediaItem() : null;
  discStartPending = false;
  if (!disc)
    return;
  var resume = osd.ShowDialog(Text("discs.resume", DiscName(disc)), mbYesNo, true) == mbYes;
  player.PlayDrive(disc, resume ? psmResume : psmRestart, pdtDVD | pdtVCD);
}

// Stops the disc that plays and opens its drive's tray (a drive without one stays as it is).
function EjectPlayingDisc() {
  var res = player.res;
  player.Stop(false);
  var drives = lumaro.GetDrives(null);
  for (var i = 0; res && i < drives.Count; i++) {
    var path = drives.GetDrivePath(i);
    if (res == path || res.indexOf(path + "/") == 0) {
      drives.Eject(i);
      return;
    }
  }
}

// A page of the class "media" derives from MediaPage.
baseClass = MediaPage;
