#!/usr/bin/env python3
# Collects the reply shapes of the protocol from the scenario files into
# fuzz/session_shapes.json, the table the plugin_session entry builds its replies from:
# every successful reply's params by command, and every message box found in them.
# Rerun after adding scenario files (a file of cases gives each case's replies); the table is checked in so that a corpus input keeps
# meaning the same replies.
import glob, json, os

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
replies, boxes = {}, []

def walk(value):
    if isinstance(value, dict):
        if ("func" in value or "cancel" in value) and ("text" in value or "title" in value) and value not in boxes:
            boxes.append(value)
        for member in value.values():
            walk(member)
    elif isinstance(value, list):
        for member in value:
            walk(member)

GONE = object()

def expand(value, case):
    # A file of cases as the scenario reader reads it: "$x" is the case's member x, and a
    # member or list item holding an x the case lacks is left out.
    if isinstance(value, str) and value.startswith("$"):
        return case.get(value[1:], GONE)
    if isinstance(value, dict):
        out = {k: expand(v, case) for k, v in value.items()}
        return {k: v for k, v in out.items() if v is not GONE}
    if isinstance(value, list):
        return [v for v in (expand(v, case) for v in value) if v is not GONE]
    return value

def scenarios(path):
    with open(path) as f:
        scenario = json.load(f)
    cases = scenario.pop("cases", None)
    return [scenario] if cases is None else [expand(scenario, case) for case in cases]

for path in sorted(glob.glob(os.path.join(top, "testing", "scenarios", "*.json"))):
    for scenario in scenarios(path):
        for step in scenario["steps"]:
            reply = step.get("reply")
            if not reply or reply.get("resp") != "00":
                continue
            params = reply.get("params", {})
            shapes = replies.setdefault(step["command"], [])
            if params not in shapes:
                shapes.append(params)
            walk(params)

with open(os.path.join(top, "fuzz", "session_shapes.json"), "w") as f:
    json.dump({"replies": dict(sorted(replies.items())), "boxes": boxes}, f, indent=1, ensure_ascii=False)
    f.write("\n")
