#!/usr/bin/python3
"""Writes conformance_reference.txt: for every y_ parsing case, the value a
strict reader (Python's json module) gives, in the canonical dump that
ValueDump.h writes for the project's own Value.

Run again only when the case folder changes:
  /usr/bin/python3 make_conformance_reference.py ../../conformance/json/parsing
"""
import json
import os
import struct
import sys


def dump(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return "int:%d" % v
    if isinstance(v, float):
        return "dbl:%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]
    if isinstance(v, str):
        return "str:" + v.encode("utf-8", "surrogatepass").hex()
    if isinstance(v, list):
        return "[" + ",".join(dump(e) for e in v) + "]"
    if isinstance(v, dict):
        keys = sorted(v.keys(), key=lambda k: k.encode("utf-8", "surrogatepass"))
        return "{" + ",".join(k.encode("utf-8", "surrogatepass").hex() + ":" + dump(v[k]) for k in keys) + "}"
    raise TypeError(type(v))


def main():
    folder = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.startswith("y_"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            text = f.read().decode("utf-8", "surrogatepass")
        lines.append(name + "\t" + dump(json.loads(text)) + "\n")
    with open(os.path.join(here, "conformance_reference.txt"), "w", newline="\n") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
