#!/usr/bin/python3
"""What a screen reader sees of a program over AT-SPI, for the X suites, one JSON object a line.

  atspiprobe.py tree APP            every object below the application APP: role, name,
                                    description, states, its parent's and its window's name
  atspiprobe.py do APP NAME ACTION  runs the action ACTION of the first object named NAME
  atspiprobe.py focus SECONDS       the focus events of every application for SECONDS;
                                    prints {"ready": true} once it listens
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def emit(value):
    print(json.dumps(value, ensure_ascii=False), flush=True)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def describe(obj, parent, top):
    states = obj.getState()
    return {
        "role": obj.getRoleName(),
        "name": obj.name,
        "description": obj.description,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "parent": parent,
        "window": top,
    }


def walk(obj, parent, depth, found, top=None):
    if obj is None or depth > 12:
        return
    if top is None:
        top = obj.name
    found.append((obj, describe(obj, parent, top)))
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), obj.name, depth + 1, found, top)


def tree(app_name):
    app = application(app_name)
    if app is None:
        emit({"error": "no application " + app_name})
        return 1
    found = []
    for i in range(app.childCount):
        walk(app.getChildAtIndex(i), app.name, 0, found)
    for _, described in found:
        emit(described)
    return 0


def do(app_name, name, action_name):
    app = application(app_name)
    if app is None:
        emit({"error": "no application " + app_name})
        return 1
    found = []
    for i in range(app.childCount):
        walk(app.getChildAtIndex(i), app.name, 0, found)
    for obj, described in found:
        if described["name"] != name:
            continue
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == action_name:
                emit({"done": action.doAction(i)})
                return 0
        emit({"error": "no action " + action_name,
              "actions": [action.getName(i) for i in range(action.nActions)]})
        return 1
    emit({"error": "nothing named " + name})
    return 1


def focus(seconds):
    def on_event(event):
        if not event.detail1:
            return
        source = event.source
        app = source.getApplication() if source is not None else None
        emit({"event": event.type, "application": app.name if app is not None else "",
              "role": source.getRoleName(), "name": source.name})

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: emit({"ready": True}))
    pyatspi.Registry.start()
    return 0


def main(args):
    if len(args) == 2 and args[0] == "tree":
        return tree(args[1])
    if len(args) == 4 and args[0] == "do":
        return do(args[1], args[2], args[3])
    if len(args) == 2 and args[0] == "focus":
        return focus(float(args[1]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
