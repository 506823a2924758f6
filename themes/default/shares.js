// Shared by the pages that open the library's folders and the import folders
// (picturegrid.page, settings.page): a folder on a network share that is down is mounted
// again before the page reads it.

// Mounts the share that holds a folder of the disk again when it is down (not mounted,
// or not answering). The application object asks through the folder's live object, whose
// id is the folder's path (a library object's id is a number); the library gives one for
// a place on a share that is down too. A folder the library cannot find is left as it is.
function ConnectShareOf(folder)
{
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
function FolderOnDisk(item)
{
    return item.IsContainer() ? item.GetRes() : lumaro.GetFolderOfItem(item);
}
