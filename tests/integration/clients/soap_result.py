#!/usr/bin/python3
"""Reads a SOAP answer of a Browse or Search (a file, as curl saved it) with Python's
own XML parser and prints one JSON object: the counts and, for every object of the
DIDL-Lite Result, its id, title and res URLs."""
import json
import sys
import xml.etree.ElementTree as ElementTree

DIDL = "{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}"
DC = "{http://purl.org/dc/elements/1.1/}"

envelope = ElementTree.parse(sys.argv[1]).getroot()
body = envelope.find("{http://schemas.xmlsoap.org/soap/envelope/}Body")
response = list(body)[0]
values = {child.tag.split("}")[-1]: child.text or "" for child in response}
didl = ElementTree.fromstring(values["Result"])
objects = []
for element in didl:
    objects.append({"kind": element.tag.replace(DIDL, ""), "id": element.get("id"),
                    "title": element.findtext(DC + "title"),
                    "res": [res.text for res in element.findall(DIDL + "res")]})
print(json.dumps({"action": response.tag.split("}")[-1], "returned": int(values["NumberReturned"]),
                  "total": int(values["TotalMatches"]), "objects": objects}))
