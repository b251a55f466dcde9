#!/usr/bin/env python3
# Collects the reply shapes of the protocol from the scenario files into
# fuzz/session_shapes.json, the table the plugin_session entry builds its replies from:
# every successful reply's params by command, and every message box found in them.
# Rerun after adding scenario files; the table is checked in so that a corpus input keeps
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

for path in sorted(glob.glob(os.path.join(top, "testing", "scenarios", "*.json"))):
    with open(path) as f:
        scenario = json.load(f)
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
