#!/usr/bin/env python3
"""sarif_validator_test.py TOOL: the SARIF logs the tool writes (one model,
several, a damaged model, a baseline, audits) pass an independent validator,
the SARIF Multitool from npm, with no error and no warning. The validator is
installed into a temporary folder, never into the tree; without npm, or
when npm cannot reach its registry, the test is skipped (exit status 77)
and says why."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
import model_tree  # noqa: E402

SKIP = 77
tool = os.path.abspath(sys.argv[1])


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


if shutil.which("npm") is None:
    skip("npm is not installed (Debian: npm), so the SARIF validator cannot be had")

with tempfile.TemporaryDirectory() as work:
    install = subprocess.run(
        ["npm", "install", "--prefix", work, "--no-audit", "--no-fund",
         "@microsoft/sarif-multitool-linux"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    validator = os.path.join(work, "node_modules", "@microsoft", "sarif-multitool-linux",
                             "Sarif.Multitool")
    if install.returncode != 0 or not os.path.exists(validator):
        said = install.stdout.decode("utf-8", "replace").strip().splitlines()
        skip("npm could not install @microsoft/sarif-multitool-linux (is its registry out of "
             "reach?): " + (said[-1] if said else "no word from npm"))
    # npm may leave its install script (which makes the program executable) unrun.
    os.chmod(validator, 0o755)

    tree = os.path.join(work, "tree")
    model_tree.write(tree, "art/ship.vxm", model_tree.model_bytes(
        [b"textures\\hull.mip", b"sail.mip", b"parts/wheel.vxm", b"caf\xe9 50%.mip"]))
    model_tree.write(tree, "art/Textures/Hull.mip", b"hull")
    model_tree.write(tree, "art/parts/wheel.vxm", model_tree.model_bytes([b"rim.mip"]))
    model_tree.write(tree, "art/rim.mip", b"rim")
    model_tree.write(tree, "art/old/spare.mip", b"spare")
    # Cut short in the middle of its string table.
    model_tree.write(tree, "art/cut.vxm", model_tree.model_bytes([b"a.mip", b"b.mip"])[:-6])
    runs = [
        ("one model", ["art/ship.vxm"], None),
        ("several models", ["art/ship.vxm", "art/cut.vxm", "art/parts/wheel.vxm"], None),
        ("a baseline", ["--baseline", "base.json", "art/ship.vxm"], "check"),
        ("an audit", ["--audit", "art"], None),
        ("an audit with a baseline", ["--audit", "art", "--baseline", "audit.json"], "audit"),
    ]
    failed = 0
    for label, arguments, baseline in runs:
        if baseline == "check":
            subprocess.run([tool, "--write-baseline", "base.json", "art/ship.vxm"], cwd=tree,
                           check=True)
            model_tree.write(tree, "art/sail.mip", b"sail")
        if baseline == "audit":
            subprocess.run([tool, "--audit", "art", "--format", "json", "-o", "audit.json"],
                           cwd=tree, check=True)
            os.remove(os.path.join(tree, "art", "rim.mip"))
        log = os.path.join(work, "log.sarif")
        run = subprocess.run([tool, "--format", "sarif", "-o", log] + arguments, cwd=tree,
                             stderr=subprocess.PIPE)
        if run.returncode != 0:
            print("FAIL %s: the tool exited with %d: %s" % (label, run.returncode, run.stderr))
            failed += 1
            continue
        # Results the validator finds less than a warning are notes: advice
        # (message strings instead of texts, snippets), not faults.
        found = os.path.join(work, "found.sarif")
        if os.path.exists(found):
            os.remove(found)
        validate = subprocess.run([validator, "validate", "--level", "Error;Warning;Note",
                                   "-o", found, log], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        if validate.returncode != 0 or not os.path.exists(found):
            print("FAIL %s: the validator failed: %s" % (label, validate.stdout.decode()))
            failed += 1
            continue
        with open(found, encoding="utf-8") as document:
            results = json.load(document)["runs"][0].get("results", [])
        bad = [result for result in results if result.get("level", "warning") != "note"]
        for result in bad:
            print("FAIL %s: %s %s %s" % (label, result.get("level", "warning"), result["ruleId"],
                                         result["message"].get("arguments")))
        failed += len(bad)
        print("%s: %d notes, no error or warning" % (label, len(results)) if not bad else "")
    if failed:
        print("%d faults" % failed)
        sys.exit(1)
print("every SARIF log passed the validator")
