#!/usr/bin/env python3
"""Reads a variant XML document with xml.dom.minidom and prints, one line per
element with a value attribute, in document order: the run type, the value's
UTF-16LE units in hex, and for doubles the IEEE bits (little-endian hex) of
Python's own reading of the text."""
import struct
import sys
from xml.dom import minidom


def walk(node, out):
    for child in node.childNodes:
        if child.nodeType != child.ELEMENT_NODE:
            continue
        if child.hasAttribute("value"):
            runtype = child.getAttribute("runtype")
            value = child.getAttribute("value")
            bits = struct.pack("<d", float(value)).hex() if runtype == "double" else "-"
            out.append("%s\t%s\t%s" % (runtype, value.encode("utf-16-le", "surrogatepass").hex(), bits))
        walk(child, out)


def main():
    document = minidom.parse(sys.argv[1])
    lines = []
    walk(document.documentElement, lines)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
