#!/usr/bin/python3
"""Prints the fields of every card of a vCard file as read by python3-vobject, one per line:
field, tab, label (the group's X-ABLabel, else the sorted upper-cased TYPE values), tab, value.
Line breaks inside values are printed as \\n. The tests compare these lines with their own."""
import sys
import vobject


def clean(text):
    return str(text).replace("\r\n", "\n").replace("\n", "\\n")


def label(card, item):
    if item.group:
        for other in card.getChildren():
            if other.group == item.group and other.name.upper() == "X-ABLABEL":
                return other.value
    types = []
    for value in item.params.get("TYPE", []):
        types.extend(part.upper() for part in value.split(","))
    return ",".join(sorted(types))


def main(path):
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    for card in vobject.readComponents(text):
        print("card")
        for item in card.getChildren():
            name = item.name.upper()
            if name == "UID":
                print("uid\t\t" + clean(item.value))
            elif name == "N":
                n = item.value
                print("n\t\t" + ";".join(clean(x) for x in (n.family, n.given, n.additional, n.prefix, n.suffix)))
            elif name == "FN":
                print("fn\t\t" + clean(item.value))
            elif name == "ORG":
                print("org\t\t" + ";".join(clean(x) for x in item.value))
            elif name in ("TITLE", "NOTE", "BDAY", "NICKNAME"):
                print(name.lower() + "\t\t" + clean(item.value))
            elif name in ("TEL", "EMAIL", "URL"):
                print(name.lower() + "\t" + label(card, item) + "\t" + clean(item.value))
            elif name == "ADR":
                a = item.value
                parts = (a.box, a.extended, a.street, a.city, a.region, a.code, a.country)
                print("adr\t" + label(card, item) + "\t" + ";".join(clean(x) for x in parts))
            elif name == "IMPP":
                service = item.params.get("X-SERVICE-TYPE", [""])[0]
                print("impp\t" + label(card, item) + "\t" + service + ":" + clean(item.value))
            elif name == "PHOTO":
                print("photo\t\t%d" % len(item.value))


if __name__ == "__main__":
    main(sys.argv[1])
