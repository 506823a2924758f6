#!/usr/bin/python3
"""A control point on GUPnP 1.6 through GObject introspection.

It makes its context on "lo", finds the first MediaServer:1 device and prints JSON
lines. Commands:
  device                          the device: udn, friendlyName, location
  browse ID FLAG [START COUNT]    one Browse: its counts and the objects of its Result
  walk                            from "0" down: every object met, skipping containers
                                  with more than 100 children
  pages ID SIZE                   reads the container in pages of SIZE, twice
  search ID CRITERIA              one Search with the criteria
  watch                           subscribes to both services and prints every event
                                  until killed
"""
import json
import sys
import time

import gi

gi.require_version("GLib", "2.0")
gi.require_version("GSSDP", "1.6")
gi.require_version("GUPnP", "1.6")
gi.require_version("GUPnPAV", "1.0")
from gi.repository import GLib, GObject, GSSDP, GUPnP, GUPnPAV  # noqa: E402

CDS = "urn:schemas-upnp-org:service:ContentDirectory:1"
CMS = "urn:schemas-upnp-org:service:ConnectionManager:1"
WAIT_SECONDS = 60


def emit(record):
    print(json.dumps(record), flush=True)


def find_device(context):
    control = GUPnP.ControlPoint.new(context, "urn:schemas-upnp-org:device:MediaServer:1")
    loop = GLib.MainLoop()
    found = []

    def available(_control, proxy):
        found.append(proxy)
        loop.quit()

    control.connect("device-proxy-available", available)
    control.set_active(True)
    GLib.timeout_add_seconds(WAIT_SECONDS, loop.quit)
    loop.run()
    if not found:
        emit({"error": "no media server found"})
        sys.exit(1)
    # The control point keeps the proxies it made; it must live as long as they do.
    return control, found[0]


def string(value):
    return GObject.Value(GObject.TYPE_STRING, value)


def unsigned(value):
    return GObject.Value(GObject.TYPE_UINT, value)


def parse_didl(text):
    objects = []
    parser = GUPnPAV.DIDLLiteParser.new()

    def add(_parser, didl_object, kind):
        resources = [resource.get_uri() for resource in didl_object.get_resources()]
        record = {"kind": kind, "id": didl_object.get_id(), "parentID": didl_object.get_parent_id(),
                  "title": didl_object.get_title(), "class": didl_object.get_upnp_class(),
                  "artists": [artist.get_name() for artist in didl_object.get_artists()],
                  "album": didl_object.get_album(), "res": resources}
        if kind == "container":
            record["childCount"] = didl_object.get_child_count()
        objects.append(record)

    parser.connect("container-available", add, "container")
    parser.connect("item-available", add, "item")
    parser.parse_didl(text)
    return objects


def call(service, name, names, values):
    action = GUPnP.ServiceProxyAction.new_from_list(name, names, values)
    service.call_action(action, None)
    outputs = ["Result", "NumberReturned", "TotalMatches", "UpdateID"]
    types = [GObject.TYPE_STRING, GObject.TYPE_UINT, GObject.TYPE_UINT, GObject.TYPE_UINT]
    ok, values = action.get_result_list(outputs, types)
    if not ok:
        raise RuntimeError(name + " failed")
    result = dict(zip(outputs, values))
    # GUPnP-AV refuses a DIDL-Lite document without objects.
    objects = parse_didl(result["Result"]) if result["NumberReturned"] > 0 else []
    return {"returned": result["NumberReturned"], "total": result["TotalMatches"],
            "updateID": result["UpdateID"], "objects": objects}


def browse(service, object_id, flag, start=0, count=0):
    names = ["ObjectID", "BrowseFlag", "Filter", "StartingIndex", "RequestedCount", "SortCriteria"]
    values = [string(object_id), string(flag), string("*"), unsigned(start), unsigned(count), string("")]
    return call(service, "Browse", names, values)


def search(service, container, criteria):
    names = ["ContainerID", "SearchCriteria", "Filter", "StartingIndex", "RequestedCount", "SortCriteria"]
    values = [string(container), string(criteria), string("*"), unsigned(0), unsigned(0), string("")]
    return call(service, "Search", names, values)


def walk(service):
    pending = ["0"]
    while pending:
        answer = browse(service, pending.pop(0), "BrowseDirectChildren")
        for record in answer["objects"]:
            emit(record)
            if record["kind"] == "container" and 0 <= record["childCount"] <= 100:
                pending.append(record["id"])


def pages(service, container, size):
    for reading in (1, 2):
        start = 0
        while True:
            answer = browse(service, container, "BrowseDirectChildren", start, size)
            emit({"reading": reading, "start": start, "returned": answer["returned"], "total": answer["total"],
                  "ids": [record["id"] for record in answer["objects"]]})
            start += answer["returned"]
            if answer["returned"] == 0 or start >= answer["total"]:
                break


def watch(device):
    # Every proxy stays referenced while events are wanted: a freed proxy ends its
    # subscription without a word.
    services = {CDS: device.get_service(CDS), CMS: device.get_service(CMS)}
    variables = {CDS: ["SystemUpdateID", "ContainerUpdateIDs"], CMS: ["SourceProtocolInfo"]}
    initial = set()

    def notified(proxy, variable, value, service_type):
        initial.add(service_type)
        emit({"time": time.time(), "event": service_type.split(":")[-2], "variable": variable,
              "value": str(value)})

    for service_type, service in services.items():
        for variable in variables[service_type]:
            kind = GObject.TYPE_UINT if variable == "SystemUpdateID" else GObject.TYPE_STRING
            service.add_notify(variable, kind, notified, service_type)
        service.set_subscribed(True)
    emit({"subscribed": True})

    # A NOTIFY that arrives before GUPnP has read the subscription's answer is refused,
    # and the subscription then hears nothing more. A service whose initial event has
    # not come within a few seconds is subscribed afresh, as a careful control point does.
    def check():
        for service_type, service in services.items():
            if service_type not in initial:
                emit({"resubscribing": service_type.split(":")[-2]})
                service.set_subscribed(False)
                service.set_subscribed(True)
        return len(initial) < len(services)

    GLib.timeout_add_seconds(5, check)
    GLib.MainLoop().run()


def make_context():
    # GUPnP picks the port of its event server itself; one taken by another socket of
    # the namespace fails the context, so another try picks another port.
    for _attempt in range(5):
        try:
            return GUPnP.Context.new_full("lo", None, 0, GSSDP.UDAVersion.VERSION_1_0)
        except GLib.Error as error:
            failure = error
    raise failure


def main(arguments):
    context = make_context()
    control, device = find_device(context)
    command = arguments[0]
    if command == "device":
        emit({"udn": device.get_udn(), "friendlyName": device.get_friendly_name(),
              "location": device.get_location()})
    elif command == "watch":
        watch(device)
    else:
        service = device.get_service(CDS)
        if command == "browse":
            numbers = [int(argument) for argument in arguments[3:5]]
            emit(browse(service, arguments[1], arguments[2], *numbers))
        elif command == "walk":
            walk(service)
        elif command == "pages":
            pages(service, arguments[1], int(arguments[2]))
        elif command == "search":
            emit(search(service, arguments[1], arguments[2]))
    del control


if __name__ == "__main__":
    main(sys.argv[1:])
