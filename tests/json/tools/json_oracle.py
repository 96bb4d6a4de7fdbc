#!/usr/bin/python3
"""Python's json module as the judge of the library's JSON texts.

Texts travel as hex of their UTF-16LE units (lone surrogates included).
Expected values travel in a small token form, one value per line:
  n  t  f  i<decimal>  d<16 hex digits: the double's bits, big-endian>
  S<hex>: a string as its units   s<hex>: a string's undecoded JSON content
  [ value ... ]   { NAME value ... }
  NAME: k<hex>: a name's undecoded JSON content   K<hex>: a name as its units

Modes:
  check FILE      lines "load\\tTEXT\\tEXPECTED" (json.loads(TEXT) must equal
                  EXPECTED) or "reject\\tTEXT" (json.loads must refuse TEXT);
                  prints one line per input: "ok" or "FAIL reason".
  dumps SEED N    prints N random documents written by json.dumps with
                  several layouts, one hex text per line.
  items SEED N FILE
                  FILE lines "DOC\\tPATH\\tRAW" (PATH: tokens #index or k<hex>,
                  joined by "/"; RAW: hex of an item's text) or
                  "DOC\\tPATH\\tname\\tRAW" (a member name's undecoded content):
                  json.loads(RAW) must equal the value at PATH of document DOC.
"""
import json
import math
import random
import struct
import sys


def units(hex_text):
    return bytes.fromhex(hex_text).decode("utf-16-le", "surrogatepass")


def hex_units(text):
    return text.encode("utf-16-le", "surrogatepass").hex()


def content(raw):
    """The string that undecoded JSON string content stands for."""
    return json.loads('"' + raw + '"', strict=False)


def parse_tokens(tokens, pos):
    token = tokens[pos]
    pos += 1
    kind, body = token[0], token[1:]
    if token == "n":
        return None, pos
    if token == "t":
        return True, pos
    if token == "f":
        return False, pos
    if kind == "i":
        return int(body), pos
    if kind == "d":
        return struct.unpack(">d", bytes.fromhex(body))[0], pos
    if kind == "S":
        return units(body), pos
    if kind == "s":
        return content(units(body)), pos
    if token == "[":
        items = []
        while tokens[pos] != "]":
            item, pos = parse_tokens(tokens, pos)
            items.append(item)
        return items, pos + 1
    if token == "{":
        members = {}
        while tokens[pos] != "}":
            name = tokens[pos]
            name = units(name[1:]) if name[0] == "K" else content(units(name[1:]))
            value, pos = parse_tokens(tokens, pos + 1)
            members.setdefault(name, value)
        return members, pos + 1
    raise ValueError("bad token " + token)


def same(expected, got):
    """Equality that keeps float kinds and signs apart from ints where it matters."""
    if isinstance(expected, bool) or isinstance(got, bool):
        return type(expected) is type(got) and expected == got
    if isinstance(expected, float) or isinstance(got, float):
        if not isinstance(expected, (int, float)) or not isinstance(got, (int, float)):
            return False
        e, g = float(expected), float(got)
        return e == g and math.copysign(1, e) == math.copysign(1, g)
    if isinstance(expected, list):
        return isinstance(got, list) and len(expected) == len(got) and all(map(same, expected, got))
    if isinstance(expected, dict):
        return (isinstance(got, dict) and expected.keys() == got.keys()
                and all(same(expected[k], got[k]) for k in expected))
    return type(expected) is type(got) and expected == got


def refuse_constant(name):
    """NaN and Infinity are no JSON, though json.loads takes them by default."""
    raise ValueError(name)


def check(path):
    with open(path, encoding="ascii") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            try:
                text = units(fields[1])
                if fields[0] == "reject":
                    try:
                        json.loads(text, parse_constant=refuse_constant)
                        print("FAIL json.loads accepts it")
                    except ValueError:
                        print("ok")
                    continue
                expected, _ = parse_tokens(fields[2].split(" "), 0)
                got = json.loads(text)
                print("ok" if same(expected, got) else "FAIL got %r, expected %r" % (got, expected))
            except Exception as error:  # a report, never a crash of the judge
                print("FAIL %s: %s" % (type(error).__name__, error))


def random_text(rng):
    pool = ['"', "\\", "/", "\n", "\r", "\t", "\b", "\f", "\x00", "\x01", "\x1f", " ", "a", "Z", "0",
            "\u00e9", "\u4e2d", "\u2028", "\ufeff", "\U0001F600", "\ud800", "\udfff", "{", "]", ":", ","]
    text = ""
    for _ in range(rng.randint(0, 8)):
        unit = rng.choice(pool)
        # A lone high surrogate before a lone low one would make a pair in UTF-16.
        if not (text.endswith("\ud800") and unit == "\udfff"):
            text += unit
    return text


def random_number(rng):
    choice = rng.randint(0, 5)
    if choice == 0:
        return rng.randint(-2**31, 2**31 - 1)
    if choice == 1:
        return rng.randint(-10**25, 10**25)
    while True:
        value = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(value):
            return value if choice > 2 else rng.choice([0.5, -0.0, 1e-7, 5e-324, 1.5e300, 0.1])


def random_value(rng, depth):
    choice = rng.randint(0, 8 if depth < 4 else 5)
    if choice == 0:
        return rng.choice([None, True, False])
    if choice in (1, 2):
        return random_number(rng)
    if choice in (3, 4, 5):
        return random_text(rng)
    if choice in (6, 7):
        return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 5))]
    return {random_text(rng): random_value(rng, depth + 1) for _ in range(rng.randint(0, 5))}


LAYOUTS = [dict(), dict(indent=2), dict(indent="\t", ensure_ascii=False), dict(separators=(",", ":")),
           dict(indent=0, ensure_ascii=False)]


def documents(seed, count):
    rng = random.Random(seed)
    out = []
    for index in range(count):
        top = [] if index % 2 == 0 else {}
        while not top:
            top = random_value(rng, 0)
            if not isinstance(top, (list, dict)):
                top = [top]
        out.append((top, json.dumps(top, **LAYOUTS[index % len(LAYOUTS)])))
    return out


def items(seed, count, path):
    docs = documents(seed, count)
    with open(path, encoding="ascii") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            try:
                value = docs[int(fields[0])][0]
                for step in filter(None, fields[1].split("/")):
                    value = value[int(step[1:])] if step[0] == "#" else value[content(units(step[1:]))]
                if fields[2] == "name":
                    got = content(units(fields[3]))
                    print("ok" if isinstance(value, dict) and got in value else "FAIL name %r" % got)
                    continue
                got = json.loads(units(fields[2]))
                print("ok" if same(value, got) else "FAIL got %r, expected %r" % (got, value))
            except Exception as error:
                print("FAIL %s: %s" % (type(error).__name__, error))


def main():
    mode = sys.argv[1]
    if mode == "check":
        check(sys.argv[2])
    elif mode == "dumps":
        for _, text in documents(int(sys.argv[2]), int(sys.argv[3])):
            print(hex_units(text))
    elif mode == "items":
        items(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])


if __name__ == "__main__":
    main()
