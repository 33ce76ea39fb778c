#!/usr/bin/env python3
"""pre_commit_test.py TOOL HOOKS: the pre-commit hooks file read as YAML (by
PyYAML, Debian's python3-yaml) and run as pre-commit runs a hook: its
`entry` split as a shell splits it, the changed files after it. The audit
hook fails on a missing file of the repository and passes once it is there;
the hook of changed files hands each file to --affected-by, whatever its
name."""
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_tree  # noqa: E402

tool = os.path.abspath(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as hooks_file:
    hooks = {hook["id"]: hook for hook in yaml.safe_load(hooks_file)}
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL " + what)


check("the two hooks", sorted(hooks) == ["depcheck", "depcheck-changed"])
for hook in hooks.values():
    check(hook["id"] + ": language system", hook.get("language") == "system")
    pattern = re.compile(hook.get("files", ""))
    for name in ["art/ship.vxm", "Art/Hull.MIP", "water.Srb"]:
        check(hook["id"] + ": runs for " + name, pattern.search(name) is not None)
    for name in ["notes.txt", "ship.vxm.bak", "hull.png"]:
        check(hook["id"] + ": not for " + name, pattern.search(name) is None)
audit = hooks["depcheck"]
check("depcheck: no file names", audit.get("pass_filenames") is False)


def run_hook(hook, files, cwd, program):
    """The hook's entry as pre-commit runs it, `program` in depcheck's place."""
    words = shlex.split(hook["entry"])
    words = [program if word == "depcheck" else word for word in words]
    if words[0] == "sh":  # the program named inside the script
        words[2] = words[2].replace("exec depcheck", "exec " + shlex.quote(program))
    return subprocess.run(words + files, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


with tempfile.TemporaryDirectory() as repo:
    model_tree.write(repo, "art/ship.vxm", model_tree.model_bytes([b"hull.mip"]))
    check("depcheck: fails on a missing file", run_hook(audit, [], repo, tool).returncode == 1)
    model_tree.write(repo, "art/hull.mip", b"hull")
    passed = run_hook(audit, [], repo, tool)
    check("depcheck: passes once it is there (%s)" % passed.stderr, passed.returncode == 0)

    # What the changed files become: a stand-in that prints its arguments.
    stand_in = os.path.join(repo, "print-arguments")
    with open(stand_in, "w", encoding="utf-8") as script:
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n")
    os.chmod(stand_in, os.stat(stand_in).st_mode | stat.S_IXUSR)
    files = ["art/ship.vxm", "-odd name.mip", "tex/a b.MIP"]
    run = run_hook(hooks["depcheck-changed"], files, repo, stand_in)
    wanted = ["--audit", ".", "--fail-on-missing"]
    for name in files:
        wanted += ["--affected-by", name]
    check("depcheck-changed: each file a value of --affected-by (%s)" % run.stdout,
          run.stdout.decode().split("\n")[:-1] == wanted)
    check("depcheck-changed: the changed files are passed",
          hooks["depcheck-changed"].get("pass_filenames", True) is True)

if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
print("the pre-commit hooks are as they should be")
