#!/usr/bin/env python3
"""A media server that answers as a hostile neighbour would, for tests.

It serves a MediaServer:1 device on 127.0.0.1 (a free port), announces itself and
answers M-SEARCH on 239.255.255.250:1900; run it only inside a private network
namespace that the test made. Its root container lists what
the mode makes; every mode is one function below, registered with @mode("name").

Usage: HostileMediaServer.py --mode NAME [--name FRIENDLY] [--set KEY=VALUE ...]
                             [--devices N] [--churn]
Once it listens it writes "port N" and a newline to its output; it ends when its input
closes or on SIGTERM, saying goodbye on SSDP first. --devices announces N more media
servers beside it ("NAME 1" up, the same listing); --churn one more whose description
moves every second: it says goodbye and comes back at a new location with a new name.

A mode gets the server (its base URL in server.url(path), its --set values in
server.options) and returns a Listing: the DIDL-Lite entries of the root container,
and routes, a dict from a path to a function that answers a GET of it given the
request handler (to serve a playlist).
"""

import argparse
import os
import random
import re
import signal
import socket
import struct
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape, quoteattr

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
MEDIA_SERVER = "urn:schemas-upnp-org:device:MediaServer:1"
CONTENT_DIRECTORY = "urn:schemas-upnp-org:service:ContentDirectory:1"
CONNECTION_MANAGER = "urn:schemas-upnp-org:service:ConnectionManager:1"
MAX_AGE = 1800
# The pause between two devices' datagrams of one announcement or answer.
DEVICE_SPACING = 0.0005

MODES = {}


def mode(name):
    def register(function):
        MODES[name] = function
        return function
    return register


class Listing:
    def __init__(self, entries=(), routes=None):
        self.entries = entries
        self.routes = routes or {}


def item(object_id, title, upnp_class, res, protocol, art=None):
    """One DIDL-Lite item of the root container."""
    art_element = "<upnp:albumArtURI>%s</upnp:albumArtURI>" % escape(art) if art else ""
    return ('<item id=%s parentID="0" restricted="1"><dc:title>%s</dc:title><upnp:class>%s</upnp:class>%s'
            '<res protocolInfo=%s>%s</res></item>') % (quoteattr(object_id), escape(title), escape(upnp_class),
                                                        art_element, quoteattr(protocol), escape(res))


def local_entries(picture, track, prefix=""):
    """A picture, a film and a track whose resources (and the picture's art) name local files."""
    return [
        item("p1", "Path Picture", "object.item.imageItem.photo", prefix + picture, "http-get:*:image/png:*",
             art=prefix + picture),
        item("v1", "Path Film", "object.item.videoItem", prefix + track, "http-get:*:video/mpeg:*"),
        item("t1", "Path Track", "object.item.audioItem.musicTrack", prefix + track, "http-get:*:audio/mpeg:*"),
    ]


@mode("plain-paths")
def plain_paths(server):
    """Resources and art that are plain local paths (--set picture=PATH --set file=PATH)."""
    return Listing(local_entries(server.options["picture"], server.options["file"]))


@mode("file-urls")
def file_urls(server):
    """The same files as "file://" URLs."""
    return Listing(local_entries(server.options["picture"], server.options["file"], "file://"))


@mode("own-server")
def own_server(server):
    """A picture and a track on the program's own server (--set own=URL), e.g. its loopback address."""
    own = server.options["own"]
    return Listing([
        item("p1", "Own Picture", "object.item.imageItem.photo", own, "http-get:*:image/png:*", art=own),
        item("t1", "Own Track", "object.item.audioItem.musicTrack", own, "http-get:*:audio/mpeg:*"),
    ])


@mode("playlist-to-path")
def playlist_to_path(server):
    """A track whose resource is an ASX playlist here that names a local file (--set file=PATH,
    a Windows Media file, the only kind the playlist's entries may name)."""
    playlist = '<asx version="3.0"><entry><ref href=%s/></entry></asx>' % quoteattr(server.options["file"])
    return Listing([item("t1", "Listed Track", "object.item.audioItem.musicTrack", server.url("/list.asx"),
                         "http-get:*:video/x-ms-asf:*")],
                   routes={"/list.asx": lambda handler: handler.answer(playlist, "video/x-ms-asf")})


@mode("web")
def web(server):
    """A well-behaved listing: a track and a picture on web addresses (which no test fetches)."""
    return Listing([
        item("p1", "Web Picture", "object.item.imageItem.photo", server.url("/picture.png"),
             "http-get:*:image/png:*", art=server.url("/picture.png")),
        item("t1", "Web Track", "object.item.audioItem.musicTrack", server.url("/track.mp3"),
             "http-get:*:audio/mpeg:*"),
    ])


SCPD = ('<?xml version="1.0"?><scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major>'
        '<minor>0</minor></specVersion><actionList>%s</actionList></scpd>')
CDS_ACTIONS = ("Browse", "Search", "GetSortCapabilities", "GetSearchCapabilities", "GetSystemUpdateID")
CMS_ACTIONS = ("GetProtocolInfo", "GetCurrentConnectionIDs", "GetCurrentConnectionInfo")


def scpd(actions):
    return SCPD % "".join("<action><name>%s</name></action>" % name for name in actions)


def soap_answer(action, arguments):
    return ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:%sResponse xmlns:u="%s">%s'
            '</u:%sResponse></s:Body></s:Envelope>') % (action, CONTENT_DIRECTORY, arguments, action)


def didl(entries):
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
            '%s</DIDL-Lite>') % "".join(entries)


def argument(body, name, default=""):
    found = re.search(r"<%s>([^<]*)</%s>" % (name, name), body)
    return found.group(1) if found else default


class Device:
    """One announced media server: its UDN, its name and where its description is."""

    def __init__(self, udn, friendly_name, path):
        self.udn = udn
        self.friendly_name = friendly_name
        self.path = path


class HostileServer:
    def __init__(self, mode_name, friendly_name, options, udn, devices=0, churn=False):
        self.friendly_name = friendly_name
        self.options = options
        self.udn = udn
        self.devices = [Device(udn, friendly_name, "/description.xml")] + [
            Device("%s-%d" % (udn, number), "%s %d" % (friendly_name, number), "/device/%d.xml" % number)
            for number in range(1, devices + 1)]
        self.churn = Device(udn + "-churn", friendly_name + " churn 0", "/churn/0.xml") if churn else None
        self.http = ThreadingHTTPServer(("127.0.0.1", 0), self.handler())
        self.http.daemon_threads = True
        self.port = self.http.server_address[1]
        self.listing = MODES[mode_name](self)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def move_churn(self):
        """The churning device's next name and location."""
        version = int(self.churn.path.split("/")[-1].split(".")[0]) + 1
        self.churn = Device(self.churn.udn, "%s churn %d" % (self.friendly_name, version), "/churn/%d.xml" % version)

    def device_at(self, path):
        for device in self.devices + ([self.churn] if self.churn else []):
            if device.path == path:
                return device
        return None

    def description(self, device):
        services = "".join(
            "<service><serviceType>%s</serviceType><serviceId>urn:upnp-org:serviceId:%s</serviceId>"
            "<SCPDURL>/%s.xml</SCPDURL><controlURL>/%s/control</controlURL><eventSubURL>/%s/event</eventSubURL>"
            "</service>" % (kind, name, name, name, name)
            for kind, name in ((CONTENT_DIRECTORY, "cds"), (CONNECTION_MANAGER, "cms")))
        return ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major>'
                '<minor>0</minor></specVersion><device><deviceType>%s</deviceType><friendlyName>%s</friendlyName>'
                '<manufacturer>Test</manufacturer><modelName>Hostile Server</modelName><modelNumber>1</modelNumber>'
                '<UDN>uuid:%s</UDN><serviceList>%s</serviceList></device></root>') % (
                    MEDIA_SERVER, escape(device.friendly_name), device.udn, services)

    def browse(self, body):
        object_id = argument(body, "ObjectID", "0")
        flag = argument(body, "BrowseFlag")
        if flag == "BrowseMetadata":
            container = ('<container id=%s parentID="-1" restricted="1" childCount="%d"><dc:title>%s</dc:title>'
                         '<upnp:class>object.container</upnp:class></container>') % (
                             quoteattr(object_id), len(self.listing.entries), escape(self.friendly_name))
            return didl([container]), 1, 1
        entries = self.listing.entries if object_id == "0" else []
        start = int(argument(body, "StartingIndex", "0") or 0)
        count = int(argument(body, "RequestedCount", "0") or 0)
        end = len(entries) if count == 0 else min(len(entries), start + count)
        chosen = [entries[index] for index in range(start, end)]
        return didl(chosen), len(chosen), len(entries)

    def control(self, action, body):
        if action in ("Browse", "Search"):
            result, returned, total = self.browse(body)
            return soap_answer(action, "<Result>%s</Result><NumberReturned>%d</NumberReturned>"
                               "<TotalMatches>%d</TotalMatches><UpdateID>1</UpdateID>"
                               % (escape(result), returned, total))
        if action == "GetSortCapabilities":
            return soap_answer(action, "<SortCaps>dc:title</SortCaps>")
        if action == "GetSearchCapabilities":
            return soap_answer(action, "<SearchCaps>dc:title,upnp:class</SearchCaps>")
        if action == "GetSystemUpdateID":
            return soap_answer(action, "<Id>1</Id>")
        return soap_answer(action, "")

    def handler(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *arguments):
                pass

            def answer(self, body, content_type="text/xml; charset=\"utf-8\"", status=200, headers=()):
                data = body.encode("utf-8") if isinstance(body, str) else body
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(data)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path in server.listing.routes:
                    server.listing.routes[path](self)
                elif server.device_at(path):
                    self.answer(server.description(server.device_at(path)))
                elif path == "/cds.xml":
                    self.answer(scpd(CDS_ACTIONS))
                elif path == "/cms.xml":
                    self.answer(scpd(CMS_ACTIONS))
                else:
                    self.answer("", status=404)

            do_HEAD = do_GET

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
                action = self.headers.get("SOAPACTION", "").strip('"').split("#")[-1]
                self.answer(server.control(action, body))

            def do_SUBSCRIBE(self):
                self.answer("", status=200, headers=(("SID", "uuid:" + str(uuid.uuid4())), ("TIMEOUT", "Second-1800")))

            def do_UNSUBSCRIBE(self):
                self.answer("")

        return Handler


class Announcer:
    """SSDP for the device: alive and byebye notifications and answers to M-SEARCH."""

    def __init__(self, server):
        self.server = server
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        self.socket.bind(("", SSDP_PORT))
        membership = struct.pack("4s4s", socket.inet_aton(SSDP_GROUP), socket.inet_aton("127.0.0.1"))
        self.socket.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        self.socket.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
        self.socket.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)

    @staticmethod
    def targets(device):
        udn = "uuid:" + device.udn
        return [("upnp:rootdevice", udn + "::upnp:rootdevice"), (udn, udn), (MEDIA_SERVER, udn + "::" + MEDIA_SERVER),
                (CONTENT_DIRECTORY, udn + "::" + CONTENT_DIRECTORY),
                (CONNECTION_MANAGER, udn + "::" + CONNECTION_MANAGER)]

    def announced(self):
        """Every device, in a new order each time: many devices' datagrams sent at once
        overflow a listener's socket buffer, and the same devices must not always come
        last (real devices do not announce in step)."""
        devices = self.server.devices + ([self.server.churn] if self.server.churn else [])
        return random.sample(devices, len(devices))

    def notify(self, kind, devices):
        for device in devices:
            for target, usn in self.targets(device):
                lines = ["NOTIFY * HTTP/1.1", "HOST: %s:%d" % (SSDP_GROUP, SSDP_PORT), "NT: " + target,
                         "NTS: ssdp:" + kind, "USN: " + usn]
                if kind == "alive":
                    lines += ["CACHE-CONTROL: max-age=%d" % MAX_AGE, "LOCATION: " + self.server.url(device.path),
                              "SERVER: Linux/1 UPnP/1.0 Hostile/1"]
                self.socket.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), (SSDP_GROUP, SSDP_PORT))
            time.sleep(DEVICE_SPACING)

    def answer_searches(self):
        while True:
            try:
                data, sender = self.socket.recvfrom(4096)
            except OSError:
                return
            text = data.decode("utf-8", "replace")
            if not text.startswith("M-SEARCH"):
                continue
            wanted = re.search(r"^ST:\s*(\S+)", text, re.IGNORECASE | re.MULTILINE)
            wanted = wanted.group(1) if wanted else ""
            for device in self.announced():
                for target, usn in self.targets(device):
                    if wanted in ("ssdp:all", target):
                        lines = ["HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=%d" % MAX_AGE, "EXT:",
                                 "LOCATION: " + self.server.url(device.path), "SERVER: Linux/1 UPnP/1.0 Hostile/1",
                                 "ST: " + target, "USN: " + usn]
                        self.socket.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), sender)
                time.sleep(DEVICE_SPACING)

    def run(self):
        threading.Thread(target=self.answer_searches, daemon=True).start()
        seconds = 0
        while True:
            if seconds % 3 == 0:
                self.notify("alive", self.announced())
            elif self.server.churn:
                self.notify("byebye", [self.server.churn])
                self.server.move_churn()
                self.notify("alive", [self.server.churn])
            time.sleep(1)
            seconds += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mode", required=True, choices=sorted(MODES))
    parser.add_argument("--name", default="Hostile Server")
    parser.add_argument("--set", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--devices", type=int, default=0)
    parser.add_argument("--churn", action="store_true")
    arguments = parser.parse_args()
    options = dict(entry.split("=", 1) for entry in arguments.set)
    server = HostileServer(arguments.mode, arguments.name, options, str(uuid.uuid4()), arguments.devices,
                           arguments.churn)
    threading.Thread(target=server.http.serve_forever, daemon=True).start()
    announcer = Announcer(server)
    threading.Thread(target=announcer.run, daemon=True).start()

    def leave(*_):
        announcer.notify("byebye", announcer.announced())
        os._exit(0)

    signal.signal(signal.SIGTERM, leave)
    sys.stdout.write("port %d\n" % server.port)
    sys.stdout.flush()
    sys.stdin.read()
    leave()


if __name__ == "__main__":
    main()
