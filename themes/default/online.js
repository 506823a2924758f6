// The online sources of the network pages: an internet video feed and the photo service,
// read through the library's web-service requests into lists of media items. Only
// functions live here; the pages call them.

// The address of the internet video feed (an RSS feed), empty until one is set in
// Settings.
var kInternetVideoSetting = "InternetVideoUrl";

// The photo service answers nothing without the application's key (a machine setting).
var kPhotoServiceKeySetting = "FlickrApiKey";

// The rules that make the videos of an RSS feed media items: title, date, description,
// the enclosure (or media:content) as resource with its type and size, and a picture.
function InternetVideoRules() {
  var info = lumaro.CreateWebServiceParserInfo();
  info.SetItemParserCount(1);
  info.SetItemParserPath(0, "/rss/channel/item");
  info.AddItemParserEntry(0, "dc:title", "{./title}", ".");
  info.AddItemParserEntry(0, "dc:date", "{$parseRFC822Date(./pubDate)}", ".");
  info.AddItemParserEntry(0, "dc:description", "{./description}", ".");
  info.AddItemParserEntry(0, "upnp:albumArtURI", "{./media:thumbnail/@url}", ".");
  info.AddItemParserEntry(0, "upnp:class", "{$classFromMIME(./enclosure/@type|./media:content/@type)}", ".");
  info.AddItemParserEntry(0, "res", "{./enclosure/@url|./media:content/@url}", ".");
  info.AddItemParserEntry(0, "res@protocolInfo", "http-get:*:{./enclosure/@type|./media:content/@type}:*", ".");
  info.AddItemParserEntry(0, "res@size", "{./enclosure/@length|./media:content/@fileSize}", ".");
  info.SetFilter("upnp:class derivedfrom \"object.item.videoItem\"");
  return info;
}

// The videos of the feed at the address, a list that fills itself as the answer comes.
function InternetVideos(url) {
  return lumaro.GetWebServiceResult(url, true, InternetVideoRules(), true);
}

// The rules that make the photos of the service's answer picture items: each "photo"
// element with its title, and its medium-size picture as resource.
function PhotoServiceRules() {
  var info = lumaro.CreateWebServiceParserInfo();
  info.SetSuccessCheck("/rsp/@stat", "ok");
  info.SetItemParserCount(1);
  info.SetItemParserPath(0, "/rsp/photos/photo");
  info.AddItemParserEntry(0, "dc:title", "{./@title}", ".");
  info.AddItemParserEntry(0, "upnp:class", "object.item.imageItem.photo", ".");
  info.AddItemParserEntry(0, "upnp:albumArtURI", "{./@url_t}", ".");
  info.AddItemParserEntry(0, "res", "{./@url_m}", ".");
  info.AddItemParserEntry(0, "res@protocolInfo", "http-get:*:image/jpeg:*", ".");
  return info;
}

// The photos most recently shared on the photo service, a list that fills itself; null
// when no address of the service could be made.
function RecentPhotos() {
  var url = lumaro.GetFlickrUrl("flickr.photos.getRecent", null, false);
  if (!url)
    return null;
  return lumaro.GetWebServiceResult(url + "&extras=url_m%2Curl_t&per_page=100", false, PhotoServiceRules(), true);
}

// The answer of a signed call of the photo service (with the signed-in user when there is
// one) as a document, waited for; null when no address could be made or the call failed.
// The parameters are the properties of the bag.
function PhotoServiceAnswer(method, bag) {
  try {
    var url = lumaro.GetFlickrUrl(method, bag, true);
    var answer = url ? lumaro.GetWebServiceResultXML(url, false, false) : null;
    return answer ? answer.GetXMLDoc() : null;
  } catch (failure) {
    return null;
  }
}

// The text of the node of a document that the path names, or "".
function NodeText(document, path) {
  var node = document ? document.selectSingleNode(path) : null;
  return node ? node.text : "";
}
