#!/usr/bin/env python3
"""junit_report_test.py TOOL: the JUnit XML of checks and of an audit, on a
tree of hostile names, parsed back with a real XML parser: every document is
well-formed, its counts are those of its test cases, and every missing name
is listed, with what XML cannot hold written as \\xNN, as the document says.
The workflow commands of the same runs are read back line by line."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
import model_tree  # noqa: E402

tool = os.path.abspath(sys.argv[1])
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL " + what)


HOSTILE = [b"nl\nline.mip", b"cr\rret.mip", b"ctl\x01.mip", b"caf\xe9.mip", b"fffe\xef\xbf\xbe.mip",
           b"<b>&amp;\"q\"'s.mip", b"]]>end.mip", b"50%,x:y.mip", b"ok\xc3\xa9.mip"]


def escaped(name):
    """A name as the reports write it: control bytes, DEL and bytes that are
    not UTF-8 (and U+FFFE, U+FFFF) as \\xNN."""
    out = ""
    i = 0
    while i < len(name):
        for length in (4, 3, 2, 1):
            part = name[i:i + length]
            try:
                text = part.decode("utf-8")
            except UnicodeDecodeError:
                continue
            if len(text) != 1:
                continue
            if ord(text) < 0x20 or ord(text) == 0x7F or text in "\ufffe\uffff":
                continue
            out += text
            i += length
            break
        else:
            out += "\\x%02x" % name[i]
            i += 1
    return out


with tempfile.TemporaryDirectory() as tree:
    model_tree.write(tree, "art/ship.vxm", model_tree.model_bytes(HOSTILE + [b"sub/part.vxm"]))
    model_tree.write(tree, "art/sub/part.vxm", model_tree.model_bytes([b"gone\x7f.mip"]))
    model_tree.write(tree, b"art/ok\xc3\xa9.mip", b"x")
    model_tree.write(tree, "art/other.vxm", model_tree.model_bytes([b"x.mip"]))
    model_tree.write(tree, "art/x.mip", b"x")
    runs = {
        "checks": ["art/ship.vxm", "art/other.vxm"],
        "audit": ["--audit", "art"],
    }
    for label, arguments in runs.items():
        run = subprocess.run([tool, "--format", "junit"] + arguments, cwd=tree,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(label + ": exit status 0", run.returncode == 0)
        document = run.stdout
        check(label + ": says how bytes are written", b"are written as \\xNN" in document)
        try:
            root = ElementTree.fromstring(document)
        except ElementTree.ParseError as error:
            check(label + ": well-formed XML (" + str(error) + ")", False)
            continue
        suites = root.findall("testsuite")
        check(label + ": one test suite", root.tag == "testsuites" and len(suites) == 1)
        suite = suites[0]
        cases = suite.findall("testcase")
        failed = [case for case in cases if case.find("failure") is not None]
        check(label + ": tests counted", suite.get("tests") == str(len(cases)))
        check(label + ": failures counted", suite.get("failures") == str(len(failed)))
        check(label + ": no errors", suite.get("errors") == "0")
        check(label + ": two test cases", len(cases) == 2)
        ship = [case for case in cases if case.get("name") == os.path.join("art", "ship.vxm")]
        check(label + ": a case for art/ship.vxm", len(ship) == 1)
        if not ship:
            continue
        check(label + ": classname is its folder", ship[0].get("classname") == "art")
        failure = ship[0].find("failure")
        lines = [line for line in (failure.text if failure is not None else "").split("\n")
                 if line.strip()]
        missing = [name for name in HOSTILE if name != b"ok\xc3\xa9.mip"] + [b"gone\x7f.mip"]
        check(label + ": one line a missing file", len(lines) == len(missing))
        check(label + ": the failure's message counts them",
              failure is not None and failure.get("message") == "%d files missing" % len(missing))
        for name in missing:
            shown = escaped(name)
            check(label + ": lists " + repr(name),
                  any(line.startswith("'" + shown + "' is missing") for line in lines))
        other = [case for case in cases if case.get("name") == os.path.join("art", "other.vxm")]
        check(label + ": a model that misses nothing passes",
              len(other) == 1 and other[0].find("failure") is None)

    # The workflow commands of the same check: one line a finding, then the
    # summary; nothing a name holds starts a line or ends a property.
    run = subprocess.run([tool, "--format", "github", "art/ship.vxm"], cwd=tree,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = run.stdout.split(b"\n")
    check("github: ends in a line feed", lines[-1] == b"")
    lines = lines[:-1]
    check("github: a line a missing file and the summary", len(lines) == len(HOSTILE) + 1)
    check("github: every line a command",
          all(line.startswith((b"::error ", b"::notice ")) for line in lines))
    check("github: a CR of a name is no line of its own", b"\r" not in run.stdout)
    for line in lines[:-1]:
        properties, _, message = line[len(b"::error "):].partition(b"::")
        check("github: two properties in " + repr(line), properties.count(b",") == 1)
        check("github: valid UTF-8 in " + repr(line), line.decode("utf-8", "replace").encode() == line)
    check("github: % of a name escaped", any(b"50%25,x:y.mip" in line for line in lines))
    check("github: the summary", lines[-1].startswith(b"::notice title=depcheck::1 model checked: "))

if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
print("all JUnit and workflow command checks passed")
