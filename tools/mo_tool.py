#!/usr/bin/env python3
"""Turns a GNU message catalog into the library's dual-text form.

  mo_tool.py dual IN.mo OUT.mo [--signed-hash] [--odd]
      Rewrites a GNU catalog made by msgfmt in the library's dual-text
      revision "TQL0": same byte order, same ids, every translation a record
      of a 32-bit little-endian distance D, the UTF-16LE forms (each ended by a
      zero unit) and, at D, the 8-bit text. --signed-hash rebuilds the hash
      table with bytes taken as signed values (the family's form); --odd puts
      the records at odd offsets.
"""
import struct
import sys


def read_catalog(data):
    magic = struct.unpack('<I', data[:4])[0]
    order = '<' if magic == 0x950412de else '>'
    n, o, t, s, h = struct.unpack(order + '5I', data[8:28])

    def strings(table):
        out = []
        for i in range(n):
            length, offset = struct.unpack(order + '2I', data[table + 8 * i:table + 8 * i + 8])
            out.append(data[offset:offset + length])
        return out

    hashes = list(struct.unpack(order + '%dI' % s, data[h:h + 4 * s])) if s else []
    return order, strings(o), strings(t), hashes


def hashpjw(key, signed):
    h = 0
    for b in key:
        if b == 0:
            break
        if signed and b >= 0x80:
            b -= 0x100
        h = ((h << 4) + b) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
            h ^= g
    return h


def dual(src, dst, signed_hash, odd):
    order, ids, translations, hashes = read_catalog(open(src, 'rb').read())
    n, s = len(ids), len(hashes)
    if signed_hash and s > 2:
        hashes = [0] * s
        for i, key in enumerate(ids):
            h = hashpjw(key.split(b'\0')[0], True)
            idx, step = h % s, 1 + h % (s - 2)
            while hashes[idx]:
                idx = idx - (s - step) if idx >= s - step else idx + step
            hashes[idx] = i + 1
    o, t, h = 28, 28 + 8 * n, 28 + 16 * n
    body = bytearray()
    base = h + 4 * s
    id_entries, tr_entries = [], []
    for key in ids:
        id_entries.append((len(key), base + len(body)))
        body += key + b'\0'
    for text in translations:
        while (base + len(body)) % 4 != (1 if odd else 0):
            body.append(0)
        wide = b''.join(form.decode('utf-8').encode('utf-16-le') + b'\0\0' for form in text.split(b'\0'))
        at = base + len(body)
        body += struct.pack('<I', 4 + len(wide)) + wide + text + b'\0'
        tr_entries.append((len(text), at))
    out = bytearray()
    out += struct.pack(order + 'I', 0x950412de)
    out += b'0LQT'  # "TQL0" read as a little-endian number
    out += struct.pack(order + '5I', n, o, t, s, h)
    for length, offset in id_entries + tr_entries:
        out += struct.pack(order + '2I', length, offset)
    out += struct.pack(order + '%dI' % s, *hashes) if s else b''
    out += body
    open(dst, 'wb').write(bytes(out))


def main(argv):
    if len(argv) >= 3 and argv[0] == 'dual':
        dual(argv[1], argv[2], '--signed-hash' in argv, '--odd' in argv)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
