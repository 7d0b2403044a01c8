#!/usr/bin/env python3
"""Every ctest entry of a build folder has a TIMEOUT of its own."""
import json
import subprocess
import sys

out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=sys.argv[1], capture_output=True, text=True, check=True)
missing = []
for test in json.loads(out.stdout)["tests"]:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if "TIMEOUT" not in props:
        missing.append(test["name"])
if missing:
    print("entries without a TIMEOUT (set_tests_properties ... TIMEOUT seconds):")
    for name in missing:
        print("  " + name)
    sys.exit(1)
