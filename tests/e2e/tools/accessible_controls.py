#!/usr/bin/env python3
"""Prints, as JSON, the controls that the accessibility bus (AT-SPI) shows of one program:
[role, name] for each push button, entry, link, check box, toggle button and menu item
that is showing. Usage: accessible_controls.py PROGRAM-NAME (as the program names itself
on the bus). Prints [] while the program is not on the bus."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT, Atspi.Role.LINK, Atspi.Role.CHECK_BOX, Atspi.Role.MENU_ITEM,
}


def walk(node, found, depth=0):
    if node is None or depth > 60:
        return
    try:
        role = node.get_role()
        if role in ROLES and node.get_state_set().contains(Atspi.StateType.SHOWING):
            found.append([node.get_role_name(), node.get_name()])
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        walk(child, found, depth + 1)


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == wanted:
            walk(app, found)
    print(json.dumps(found))


main()
