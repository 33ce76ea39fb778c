#!/usr/bin/env python3
"""pack_zip_test.py [--emulator PROGRAM] [--many | --huge] TOOL MAKE_MODEL

Packs a hand-made tree into a zip with the tool (the Windows program runs
under Wine when --emulator names it), and reads the zip back as others will:
with Python's zipfile (the entries and their order, the UTF-8 flag, deflate,
CRC-32, DOS times, the manifest) and with libarchive's bsdtar (every file
extracted, modification times restored to the second). After each
extraction the packed model is checked again and finds every file the
original found.

The zip's ZIP64 forms, read back the same two ways: with --many, more than
65,535 entries; with --huge, a file over 4 GiB (sparse on disk, deflated to
a few MiB).

MAKE_MODEL (depcheck_make_model) writes the models, in the names' spelling
of the system the tool runs on. Exit status 0 when every check passed.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL " + message, flush=True)
    return condition


class Runner:
    def __init__(self, emulator, tool, make_model, work):
        self.prefix = [emulator] if emulator else []
        self.tool = tool
        self.make_model = make_model
        self.work = work
        self.env = dict(os.environ, WINEDEBUG="-all")

    def run(self, program, arguments):
        # Paths are relative to the work folder: Wine takes them as they are.
        return subprocess.run(self.prefix + [program] + arguments, cwd=self.work,
                              env=self.env, capture_output=True)

    def depcheck(self, arguments):
        return self.run(self.tool, arguments)

    def model(self, path, names):
        listing = os.path.join(self.work, "names.txt")
        with open(listing, "w", encoding="utf-8", newline="\n") as out:
            out.write("".join(name + "\n" for name in names))
        result = self.run(self.make_model, [path, "names.txt"])
        if result.returncode != 0:
            sys.exit("cannot write the model %s: %s" % (path, result.stderr.decode(errors="replace")))

    def report(self, model):
        """The text report of a check of `model`, without its first line
        (which names the model as given)."""
        output = "report.txt"
        result = self.depcheck(["-o", output, model])
        check(result.returncode == 0, "checking %s: status %d: %s"
              % (model, result.returncode, result.stderr.decode(errors="replace")))
        with open(os.path.join(self.work, output), "rb") as text:
            lines = text.read().split(b"\n", 1)
        return lines[1] if len(lines) > 1 else b""


def write(path, data, modified):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.utime(path, (modified, modified))


def dos_time(modified):
    """The DOS date and time a zip holds for `modified`: local time, to two
    seconds, nothing before 1980."""
    parts = time.localtime(max(modified, time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1))))
    return parts[:5] + (parts[5] // 2 * 2,)


def bsdtar(arguments, **more):
    # Names are UTF-8 in the zip; the locale tells bsdtar how to write them.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(["bsdtar"] + arguments, env=env, capture_output=True, **more)


def plain_pack(runner):
    work = runner.work
    base = 1623760497  # 2021-06-15, an odd second: DOS time cannot hold it
    big = b"".join(b"vertex %07d: 0.25 0.50 0.75\n" % i for i in range(220000))  # 6 MiB
    files = {  # place in the pack: (bytes, modification time)
        "Textures/caf\u00e9.mip": (b"cafe", base + 1),
        "empty.mip": (b"", 170244001),  # 1975: before what DOS time holds
        "big.mip": (big, base + 3),
        "parts/rim.mip": (b"rim", base + 5),
    }
    for place, (data, modified) in files.items():
        write(os.path.join(work, "tree", place), data, modified)
    # Names resolve from the folder of the model checked, the sub-model's too.
    runner.model("tree/Ship.vxm", ["textures\\caf\u00e9.mip", "EMPTY.mip", "big.mip",
                                   "parts\\Wheel.vxm", "gone.mip"])
    runner.model("tree/parts/Wheel.vxm", ["parts\\rim.mip"])
    for model, modified in (("Ship.vxm", base + 7), ("parts/Wheel.vxm", base + 9)):
        path = os.path.join(work, "tree", model)
        os.utime(path, (modified, modified))
        with open(path, "rb") as data:
            files[model] = (data.read(), modified)
    original = runner.report("tree/Ship.vxm")
    check(original.count(b"DOES NOT EXIST") == 1, "the original finds all but gone.mip:\n%s"
          % original.decode(errors="replace"))

    packed = runner.depcheck(["--pack", "out.zip", "-o", "packed.txt", "tree/Ship.vxm"])
    check(packed.returncode == 0, "pack: status %d: %s"
          % (packed.returncode, packed.stderr.decode(errors="replace")))
    check(b"1 file is missing" in packed.stderr, "pack: %s" % packed.stderr)
    zip_path = os.path.join(work, "out.zip")
    if not check(os.path.isfile(zip_path), "no out.zip"):
        return
    # Nothing left beside it (its temporary file was renamed into place).
    check(sorted(os.listdir(work)) == ["names.txt", "out.zip", "packed.txt", "report.txt", "tree"],
          "the work folder holds %s" % os.listdir(work))

    # Python's zipfile: every entry, in place order (bytes of UTF-8), then
    # the manifest.
    order = sorted(files, key=lambda place: place.encode()) + ["pack.json"]
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        check([info.filename for info in infos] == order,
              "entries %s, not %s" % ([info.filename for info in infos], order))
        check(archive.testzip() is None, "an entry's CRC-32 does not match")
        for info in infos:
            check(info.flag_bits & 0x800, "%s lacks the UTF-8 flag" % info.filename)
            check(info.compress_type == zipfile.ZIP_DEFLATED, "%s is not deflated" % info.filename)
            if info.filename in files:
                data, modified = files[info.filename]
                check(archive.read(info) == data, "%s holds other bytes" % info.filename)
                check(info.date_time == dos_time(modified), "%s: DOS time %s, not %s"
                      % (info.filename, info.date_time, dos_time(modified)))
        check(archive.getinfo("big.mip").compress_size < len(big) // 4, "big.mip is not compressed")
        manifest = json.loads(archive.read("pack.json"))
        entries = {entry["path"]: entry for entry in manifest["files"] if entry["path"]}
        for place, (data, _) in files.items():
            entry = entries.get(place)
            if check(entry is not None, "the manifest lacks %s: %s" % (place, manifest)):
                check(entry["status"] == "copied" and entry["size"] == len(data) and
                      entry["sha256"] == hashlib.sha256(data).hexdigest(),
                      "the manifest's %s: %s" % (place, entry))
        check(any(entry["name"] == "gone.mip" and entry["status"] == "missing"
                  for entry in manifest["files"]), "the manifest lacks gone.mip: %s" % manifest)
        archive.extractall(os.path.join(work, "python"))
    check(runner.report("python/Ship.vxm") == original,
          "the model extracted by zipfile checks otherwise")

    # libarchive: the listing, then every file with its time.
    listing = bsdtar(["-tf", "out.zip"], cwd=work)
    check(listing.stdout.decode().splitlines() == order,
          "bsdtar lists %s: %s" % (listing.stdout, listing.stderr))
    os.makedirs(os.path.join(work, "libarchive"))
    extracted = bsdtar(["-xf", "../out.zip"], cwd=os.path.join(work, "libarchive"))
    check(extracted.returncode == 0, "bsdtar -x: %s" % extracted.stderr)
    for place, (data, modified) in files.items():
        path = os.path.join(work, "libarchive", place)
        if not check(os.path.isfile(path), "bsdtar did not extract %s" % place):
            continue
        with open(path, "rb") as copy:
            check(copy.read() == data, "bsdtar: %s holds other bytes" % place)
        check(int(os.stat(path).st_mtime) == modified, "bsdtar: %s modified at %d, not %d"
              % (place, os.stat(path).st_mtime, modified))
    check(runner.report("libarchive/Ship.vxm") == original,
          "the model extracted by bsdtar checks otherwise")


def zip64_pack(runner, huge):
    """More than 65,535 entries, or one over 4 GiB when `huge`."""
    work = runner.work
    huge_size = (4 << 30) + (1 << 20) + 3
    os.makedirs(os.path.join(work, "tree64", "many"))
    names = []
    if huge:
        with open(os.path.join(work, "tree64", "huge.bin"), "wb") as out:
            out.truncate(huge_size)  # zeros, sparse on disk
        names.append("huge.bin")
    many = ["many/n%05d.mip" % i for i in range(3 if huge else 65600)]
    for place in many:
        open(os.path.join(work, "tree64", place), "wb").close()
    runner.model("tree64/Big.vxm", names + [place.replace("/", "\\") for place in many])
    packed = runner.depcheck(["--pack", "big.zip", "-o", "big.txt", "tree64/Big.vxm"])
    if not check(packed.returncode == 0, "pack: status %d: %s"
                 % (packed.returncode, packed.stderr.decode(errors="replace"))):
        return
    zip_path = os.path.join(work, "big.zip")
    order = ["Big.vxm"] + names + many + ["pack.json"]
    with open(zip_path, "rb") as raw:
        raw.seek(-22, os.SEEK_END)
        end = raw.read(22)
    # The end record's counts are the mark that the ZIP64 record holds them.
    check(end[:4] == b"PK\x05\x06" and (huge or end[8:12] == b"\xff\xff\xff\xff"),
          "the end record does not defer its counts to the ZIP64 one: %s" % end.hex())
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        check([info.filename for info in infos] == order,
              "%d entries, not %d, or out of order" % (len(infos), len(order)))
        check(archive.read(many[-1]) == b"", "the last small entry is not empty")
        manifest = {entry["path"]: entry for entry in json.loads(archive.read("pack.json"))["files"]}
        check(len(manifest) == len(order) - 1, "the manifest lists %d files" % len(manifest))
        if huge:
            info = archive.getinfo("huge.bin")
            check(info.file_size == huge_size, "huge.bin: %d bytes, not %d"
                  % (info.file_size, huge_size))
            digest = hashlib.sha256()
            size = 0
            with archive.open(info) as data:  # its CRC-32 is checked at the end
                for piece in iter(lambda: data.read(1 << 20), b""):
                    digest.update(piece)
                    size += len(piece)
            check(size == huge_size and manifest["huge.bin"]["size"] == huge_size and
                  manifest["huge.bin"]["sha256"] == digest.hexdigest(),
                  "zipfile read %d bytes of huge.bin, unlike its manifest entry %s"
                  % (size, manifest["huge.bin"]))
    listing = bsdtar(["-tf", "big.zip"], cwd=work)
    check(listing.stdout.decode().splitlines() == order,
          "bsdtar lists %d entries: %s" % (len(listing.stdout.splitlines()), listing.stderr))
    os.makedirs(os.path.join(work, "libarchive"))
    extracted = bsdtar(["-xf", "../big.zip", "--exclude", "huge.bin"],
                       cwd=os.path.join(work, "libarchive"))
    check(extracted.returncode == 0 and
          len(os.listdir(os.path.join(work, "libarchive", "many"))) == len(many),
          "bsdtar -x: %s" % extracted.stderr)
    if huge:
        digest = hashlib.sha256()
        size = 0
        with subprocess.Popen(["bsdtar", "-xOf", "big.zip", "huge.bin"], cwd=work,
                              stdout=subprocess.PIPE) as stream:
            for piece in iter(lambda: stream.stdout.read(1 << 20), b""):
                digest.update(piece)
                size += len(piece)
        check(stream.returncode == 0 and size == huge_size and
              digest.hexdigest() == manifest["huge.bin"]["sha256"],
              "bsdtar read %d bytes of huge.bin, status %d" % (size, stream.returncode))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", default="")
    parser.add_argument("--many", action="store_true")
    parser.add_argument("--huge", action="store_true")
    parser.add_argument("tool")
    parser.add_argument("make_model")
    options = parser.parse_args()
    if shutil.which("bsdtar") is None:
        sys.exit("bsdtar is missing (Debian: libarchive-tools)")
    work = tempfile.mkdtemp(prefix="depcheck-zip-")
    try:
        runner = Runner(options.emulator, options.tool, options.make_model, work)
        if options.many or options.huge:
            zip64_pack(runner, options.huge)
        else:
            plain_pack(runner)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d checks failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
