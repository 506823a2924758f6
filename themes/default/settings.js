// The script of settings.page: a row per setting that shows its value and changes it
// when selected, the sections that switch the rows, the text entry box, and the screen
// edges' guide lines.

// Settings is no media page: it derives from the engine's page base.
function SettingsPage() {}
SettingsPage.prototype = new PageBase();

// The screen edges in the order the user sets them, with the arrows that move each inwards
// and outwards.
var kEdges = [
  {name: "OverscanLeft", inwards: vmsgRight, outwards: vmsgLeft},
  {name: "OverscanRight", inwards: vmsgLeft, outwards: vmsgRight},
  {name: "OverscanTop", inwards: vmsgDown, outwards: vmsgUp},
  {name: "OverscanBottom", inwards: vmsgUp, outwards: vmsgDown}
];
var kEdgeStep = 2, kEdgeLimit = 80;
var kSections = ["general", "library", "sharing", "parental", "remote", "online"];
// The first row of each section.
var kFirstRows = {
  general: "language",
  library: "folders",
  sharing: "mediaserver",
  parental: "movierating",
  remote: "receiver",
  online: "usefreedb"
};
var kLanguages = ["English", "German"];
var kThemes = ["default", "contrast"];
var kDisplayMethods = [0, 1, 2];
var kMovieRatings = ["G", "PG", "PG-13", "R", "NC-17"];
var kTvRatings = ["TV-Y", "TV-Y7", "TV-Y7-FV", "TV-G", "TV-PG", "TV-14", "TV-MA"];
var kReceivers = [3, 0, 1, 2];
var kPorts = [1, 2, 3, 4];
// How often the import state and the media server's state are read again, in milliseconds.
var kRefreshInterval = 1000;

var section = "general";
var folders = null;
var parental = osd.GetParentalControl();
// The text entry in progress: what to do with the text, and where the focus returns.
var entryDone = null, entryReturn = "";
var sinceRefresh = 0;
// The screen edges while the user moves their guide lines: the four positions and the
// edge in hand; null otherwise.
var edges = null;

function OnOff(f) {
  return f ? "$settings.on$" : "$settings.off$";
}
function ShowValue(row, text) {
  Show(row + "value", text);
}

// The element after value in list, wrapping; the first one for a value not in the list.
function After(list, value) {
  for (var i = 0; i < list.length; i++) {
    if (String(list[i]).toLowerCase() == String(value).toLowerCase())
      return list[(i + 1) % list.length];
  }
  return list[0];
}

// The display method and the screen edges are stored per display profile.
function ProfileValue(name) {
  return "Profile" + (settings.GetLongValue("DisplayProfile", 0) + 1) + name;
}
function DisplayMethodName() {
  return ProfileValue("DisplayMethod");
}

function StoredEdges() {
  var values = [];
  for (var i = 0; i < kEdges.length; i++)
    values.push(settings.GetLongValue(ProfileValue(kEdges[i].name), 0));
  return values;
}

function ShowEdgeLines() {
  osd.SetOverscanLinePos(edges.values[0], edges.values[1], edges.values[2], edges.values[3]);
}

// The guide lines come up at the stored edges; the arrows move the edge in hand, OK takes
// the next one and stores all four after the last, Back leaves them as they were.
function StartEdges() {
  edges = {values: StoredEdges(), current: 0};
  ShowEdgeLines();
  osd.ShowOverscanLines(true, true);
  Control("hint").SetText("$settings.edges.hint$");
}

function EndEdges(keep) {
  if (keep) {
    for (var i = 0; i < kEdges.length; i++)
      settings.SetLongValue(ProfileValue(kEdges[i].name), edges.values[i]);
  }
  osd.ShowOverscanLines(false, false);
  edges = null;
  Control("hint").SetText("");
  ShowValues();
}

function MoveEdge(vmsg) {
  var edge = kEdges[edges.current];
  var step = vmsg == edge.inwards ? kEdgeStep : vmsg == edge.outwards ? -kEdgeStep : 0;
  var value = edges.values[edges.current] + step;
  edges.values[edges.current] = Math.max(0, Math.min(kEdgeLimit, value));
  ShowEdgeLines();
}

function ShowGeneral() {
  ShowValue("language", "$settings.lang." + settings.GetStringValue("lang", "English") + "$");
  ShowValue("theme", "$settings.theme." + settings.GetStringValue("theme", "default") + "$");
  ShowValue("display", "$settings.display." + settings.GetLongValue(DisplayMethodName(), 0) + "$");
  var stored = StoredEdges();
  ShowValue("edges", stored.join(" "));
  ShowValue("animation", OnOff(!settings.GetBoolValue("DisableAnimation", false)));
  ShowValue("sound", OnOff(!settings.GetBoolValue("DisableSound", false)));
}

function ShowLibrary() {
  var file = lumaro.GetImportingFilename();
  Control("importstate").SetText(file ? osd.FormatString("$settings.importing$", file) : "");
}

function ShowSharing() {
  Control("mediaserver").disabled = !lumaro.CanEnableDisableUPnP();
  ShowValue("mediaserver", OnOff(lumaro.IsUPnPEnabled()));
  ShowValue("shareall", OnOff(lumaro.IsAllMediaShared()));
  ShowValue("shareuser", OnOff(lumaro.IsUserDataShared()));
}

function ShowParental() {
  ShowValue("movierating", parental.blockMovie ? parental.ratingMovie : "$settings.off$");
  ShowValue("tvrating", parental.blockTV ? parental.ratingTV : "$settings.off$");
  ShowValue("nodelete", OnOff(parental.disableDeletion));
  ShowValue("nosettings", OnOff(parental.disableSettingsChange));
  var guarded = osd.IsParentalControlPasswordProtected();
  ShowValue("password", guarded ? "$settings.password.set$" : "$settings.password.none$");
  ShowValue("lock", osd.IsParentalControlUnlocked() ? "$settings.unlocked$" : "$settings.locked$");
  Control("lock").disabled = !guarded;
}

function ShowRemote() {
  var receiver = settings.GetLongValue("Remote", 0);
  ShowValue("receiver", "$settings.remote." + receiver + "$");
  ShowValue("comport", Text("settings.comport.value", settings.GetLongValue("COMPort", 1)));
  Control("comport").disabled = receiver != 1;
}

function ShowOnline() {
  ShowValue("usefreedb", OnOff(settings.GetBoolValue("UseFreeDB", true)));
  var address = settings.GetStringValue("FreeDBUrl", "");
  ShowValue("freedburl", address ? address : "$settings.default$");
  ShowValue("useamazon", OnOff(settings.GetBoolValue("UseAmazon", true)));
  ShowValue("useamg", OnOff(settings.GetBoolValue("UseAMG", true)));
  ShowValue("usescrobbler", OnOff(settings.GetBoolValue("UseAudioScrobbler", true)));
  ShowValue("videofeed", settings.GetStringValue("InternetVideoUrl", "") || "$settings.videofeednone$");
}

function ShowValues() {
  ShowGeneral();
  ShowLibrary();
  ShowSharing();
  ShowParental();
  ShowRemote();
  ShowOnline();
}

function ShowSection(name) {
  var first = kFirstRows[name];
  if (name == "library") {
    ShowFolders();
    if (FolderCount() == 0)
      first = "addfolder";
  }
  if (name != section)
    page.SwitchTabs(section + "panel", name + "panel", first);
  else
    page.SetFocus(first);
  section = name;
}

// The text entry box over the page; done receives the text when the user confirms it.
function OpenEntry(title, secret, text, done) {
  var box = secret ? "entrysecret" : "entrytext";
  entryDone = done;
  entryReturn = page.GetFocus();
  Control("entrytitle").SetText(title);
  Control("entrytext").visible = !secret;
  Control("entrysecret").visible = secret;
  Control(box).SetText(text);
  Control("entry").visible = true;
  page.SetFocus(box);
}

function CloseEntry(confirmed) {
  var box = Control("entrysecret").visible ? "entrysecret" : "entrytext";
  var text = Control(box).GetText();
  var done = entryDone;
  Control(box).SetText("");
  Control("entry").visible = false;
  Control("entrykeys").visible = false;
  entryDone = null;
  page.SetFocus(entryReturn);
  if (confirmed && done) {
    done(text);
    ShowValues();
  }
}

function Say(text) {
  osd.ShowDialog(text, mbOK, false);
}

// Runs a change the household's parental control allows, asking for the password first
// while it is locked. A change that answers true has left the page (a new theme shows the
// home page), so nothing of the page is touched afterwards.
function Change(parentalSetting, work) {
  var allowed = osd.IsParentalControlUnlocked()
      || (osd.IsSettingsChangeAllowed() && !(parentalSetting && osd.IsParentalControlPasswordProtected()));
  if (allowed) {
    if (!work())
      ShowValues();
    return;
  }
  OpenEntry("$settings.password.ask$", true, "", function (text) {
    if (!parental.UnlockControl(text)) {
      Say("$settings.password.wrong$");
      return;
    }
    if (!work())
      ShowValues();
  });
}

function ChangePassword() {
  function AskNew(old) {
    OpenEntry("$settings.password.new$", true, "", function (text) {
      if (parental.ChangePassword(old, text))
        osd.ShowNotification(false, "$settings.password.changed$", "", nrtDismiss, 3);
      else
        Say("$settings.password.wrong$");
      ShowValues();
    });
  }
  if (osd.IsParentalControlPasswordProtected())
    OpenEntry("$settings.password.old$", true, "", AskNew);
  else
    AskNew("");
}

// A rating setting: off, then each grade from the mildest, then off again.
function NextRating(blockName, ratingName, grades) {
  if (!parental[blockName]) {
    parental[ratingName] = grades[0];
    parental[blockName] = true;
    return;
  }
  var next = After(grades, parental[ratingName]);
  if (next == grades[0])
    parental[blockName] = false;
  else
    parental[ratingName] = next;
}

function AddFolder(path) {
  if (!path)
    return;
  ConnectShareOf(path);
  var bag = lumaro.GetMediaFileTypePropBag(path);
  if (!bag.GetPropertyByName("dir")) {
    Say(osd.FormatString("$settings.nofolder$", path));
    return;
  }
  osd.Navigate("import.page", "", "", bag, true, true);
}

// The folders imported into the library, the top of its folder tree, read as they are now.
function ImportFolders() {
  return LibraryFolderTree("+dc:title", false);
}

function BindFolders(list) {
  folders = list;
  if (folders)
    Control("folders").BindData(folders, false, "");
  else
    Control("folders").UnbindData();
}

function ShowFolders() {
  BindFolders(ImportFolders());
}

function FolderCount() {
  return folders ? folders.Count : 0;
}

// The path of the import folder in that place of the list; '' for none.
function FolderPath(index) {
  var item = index >= 0 && index < FolderCount() ? folders.Item(index) : null;
  return item ? item.GetPropertyStringValue("res") : "";
}

// The import settings of a folder as the library keeps them.
function ImportSettings(path) {
  var bag = lumaro.GetMediaFileTypePropBag(path);
  var value = function (name) {
    try {
      var found = bag.GetPropertyByName(name);
      return found === null || found === undefined ? "" : found;
    } catch (e) {
      return "";
    }
  };
  return {bag: bag, value: value};
}

// Opens the import of the focused folder with its settings, to import it anew or as
// another kind.
function ChangeFolder() {
  var list = Control("folders");
  var path = FolderPath(list.GetDataIndex(list.GetSelectStateSelect()));
  if (!path)
    return;
  ConnectShareOf(path);
  osd.Navigate("import.page", "", "", ImportSettings(path).bag, true, true);
}

// Imports every folder again, each with its own settings.
function ScanNow() {
  if (FolderCount() == 0) {
    osd.ShowNotification(false, "$settings.nofolders$", "", nrtDismiss, 3);
    return;
  }
  for (var i = 0; i < FolderCount(); i++) {
    var path = FolderPath(i);
    if (!path)
      continue;
    ConnectShareOf(path);
    var v = ImportSettings(path).value;
    lumaro.ImportFolder(path, Number(v("type")) || 0, true, v("dirstruct"), v("filename"), v("genre"), v("album"),
                        v("artist"), v("actor"), v("director"), v("year"), v("mpaa"));
  }
  osd.ShowNotification(false, "$settings.scanstarted$", "", nrtDismiss, 3);
}

// What stores a typed address in the setting of that name: an http or https address, or
// nothing.
function AddressSetter(name) {
  return function (text) {
    if (text && !/^https?:\/\/[^\s\/]+/i.test(text)) {
      Say("$settings.badaddress$");
      return;
    }
    settings.SetStringValue(name, text);
  };
}

// Each row's change.
var kRows = {
  language: function () {
    settings.SetStringValue("lang", After(kLanguages, settings.GetStringValue("lang", "English")));
  },
  theme: function () {
    settings.SetStringValue("theme", After(kThemes, settings.GetStringValue("theme", "default")));
    return true;
  },
  display: function () {
    settings.SetLongValue(DisplayMethodName(), After(kDisplayMethods, settings.GetLongValue(DisplayMethodName(), 0)));
    Control("hint").SetText("$settings.display.later$");
  },
  edges: StartEdges,
  animation: function () {
    settings.SetBoolValue("DisableAnimation", !settings.GetBoolValue("DisableAnimation", false));
  },
  sound: function () {
    settings.SetBoolValue("DisableSound", !settings.GetBoolValue("DisableSound", false));
  },
  folders: ChangeFolder,
  addfolder: function () {
    OpenEntry("$settings.addfolder.title$", false, "", AddFolder);
  },
  scannow: ScanNow,
  mediaserver: function () {
    lumaro.EnableUPnP(!lumaro.IsUPnPEnabled());
  },
  shareall: function () {
    lumaro.ShareAllMedia(!lumaro.IsAllMediaShared());
  },
  shareuser: function () {
    lumaro.ShareUserData(!lumaro.IsUserDataShared());
  },
  receiver: function () {
    settings.SetLongValue("Remote", After(kReceivers, settings.GetLongValue("Remote", 0)));
  },
  comport: function () {
    settings.SetLongValue("COMPort", After(kPorts, settings.GetLongValue("COMPort", 1)));
  },
  usefreedb: function () {
    settings.SetBoolValue("UseFreeDB", !settings.GetBoolValue("UseFreeDB", true));
  },
  freedburl: function () {
    OpenEntry("$settings.freedburl$", false, settings.GetStringValue("FreeDBUrl", ""), AddressSetter("FreeDBUrl"));
  },
  useamazon: function () {
    settings.SetBoolValue("UseAmazon", !settings.GetBoolValue("UseAmazon", true));
  },
  useamg: function () {
    settings.SetBoolValue("UseAMG", !settings.GetBoolValue("UseAMG", true));
  },
  usescrobbler: function () {
    settings.SetBoolValue("UseAudioScrobbler", !settings.GetBoolValue("UseAudioScrobbler", true));
  },
  videofeed: function () {
    OpenEntry("$settings.videofeed$", false, settings.GetStringValue("InternetVideoUrl", ""),
              AddressSetter("InternetVideoUrl"));
  }
};

// The rows of the parental control itself, which its password guards.
var kParentalRows = {
  movierating: function () {
    NextRating("blockMovie", "ratingMovie", kMovieRatings);
  },
  tvrating: function () {
    NextRating("blockTV", "ratingTV", kTvRatings);
  },
  nodelete: function () {
    parental.disableDeletion = !parental.disableDeletion;
  },
  nosettings: function () {
    parental.disableSettingsChange = !parental.disableSettingsChange;
  },
  password: ChangePassword
};

SettingsPage.prototype.InitPage = function (param1, param2, bag) {
  ShowFolders();
  ShowValues();
};

SettingsPage.prototype.RestorePageState = function (bag) {
  // Back from the import page: a new folder shows in the list once it is imported.
  if (section == "library")
    ShowFolders();
  ShowValues();
};

SettingsPage.prototype.OnSelect = function (control) {
  var id = control.id;
  if (kSections.indexOf(id) >= 0) {
    ShowSection(id);
    return true;
  }
  if (id == "entryok" || id == "entrytext" || id == "entrysecret") {
    CloseEntry(true);
    return true;
  }
  if (id == "entrycancel") {
    CloseEntry(false);
    return true;
  }
  if (id == "lock") {
    osd.LockParentalControl();
    ShowValues();
    return true;
  }
  if (kParentalRows[id]) {
    Change(true, kParentalRows[id]);
    return true;
  }
  if (kRows[id]) {
    Change(false, kRows[id]);
    return true;
  }
  return false;
};

SettingsPage.prototype.OnMessage = function (vmsg) {
  if (edges) {
    if (vmsg == vmsgBack)
      EndEdges(false);
    else if (vmsg == vmsgSelect && ++edges.current == kEdges.length)
      EndEdges(true);
    else
      MoveEdge(vmsg);
    return true;
  }
  if (vmsg == vmsgBack && Control("entry").visible) {
    CloseEntry(false);
    return true;
  }
  return false;
};

SettingsPage.prototype.OnTimeElapsed = function (elapsed) {
  sinceRefresh += elapsed;
  if (sinceRefresh < kRefreshInterval)
    return false;
  sinceRefresh = 0;
  if (section == "library") {
    // An import that ends meanwhile adds its folder.
    var current = ImportFolders();
    if ((current ? current.Count : 0) != FolderCount())
      BindFolders(current);
    ShowLibrary();
  } else if (section == "sharing") {
    ShowSharing();
  }
  return false;
};

SettingsPage.prototype.Unload = function () {
  Control("folders").UnbindData();
  folders = null;
};

baseClass = SettingsPage;
