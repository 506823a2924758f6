// Shared by the pages that open the library's folders and the import folders
// (picturegrid.page, settings.page): the library's folder tree, and a folder on a network
// share that is down is mounted again before the page reads it.

// Mounts the share that holds a folder of the disk again when it is down (not mounted,
// or not answering). The application object asks through the folder's live object, whose
// id is the folder's path (a library object's id is a number); the library gives one for
// a place on a share that is down too. A folder the library cannot find is left as it is.
function ConnectShareOf(folder) {
  var live = null;
  try {
    // Its title only: nothing counts what the folder holds.
    live = folder ? lumaro.BrowseItem("", folder, "dc:title") : null;
  } catch (e) {
    live = null;
  }
  if (live && lumaro.IsNetworkShareDisconnected(live))
    lumaro.ConnectNetworkShare(live);
}

// The folder of the disk that holds a library item: a folder's own, a file's folder.
function FolderOnDisk(item) {
  return item.IsContainer() ? item.GetRes() : lumaro.GetFolderOfItem(item);
}

// The folders imported into the library, each the top of a tree of the disk's folders.
var kImportedFolders = "upnp:class = \"object.container.storageFolder.root\"";

// The children of the library's folder tree (its "All Media"), the imported folders with
// whatever was imported beside them, in the order `sort`: read now, or (`live`) a list
// that fills itself. The tree is found by its id, the parent id of an imported folder;
// null while nothing is imported.
function LibraryFolderTree(sort, live) {
  var imported = lumaro.Search(kImportedFolders, "*", "", false, false, false, null);
  var tree = imported && imported.Count > 0 ? imported.Item(0).GetParentId() : "";
  return tree ? lumaro.GetContainer("", tree, "*", sort, live) : null;
}
