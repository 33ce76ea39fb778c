"""Writes small model trees for the script tests: model files as the tool
reads them (a 12-byte header whose third word counts the chunk bytes, then a
string-table chunk of names ended by a byte 0, padded to a multiple of 4)."""
import os
import struct

STRN = 0x5354524E


def model_bytes(names):
    """A model whose one string table holds `names` (bytes), in order."""
    data = b"".join(name + b"\0" for name in names)
    padding = (4 - len(data) % 4) % 4
    chunk = struct.pack("<iii", STRN, 0, len(data)) + data + b"\0" * padding
    # The header's count: the table's declared size and its 12 bytes.
    return struct.pack("<iii", 0, 0, len(data) + 12) + chunk


def write(root, relative, content):
    """Writes `content` (bytes) at `relative` (bytes or str, '/' between
    folders) below `root`, making the folders on the way."""
    if isinstance(relative, str):
        relative = relative.encode()
    path = os.path.join(os.fsencode(root), *relative.split(b"/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)
    return path
