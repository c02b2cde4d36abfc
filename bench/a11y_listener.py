#!/usr/bin/python3
# A listening accessibility client, as a screen reader is one: it registers for
# every object, window, focus and document event (children and state changes,
# property and focus changes, table changes among them), which makes the
# program's bridge send all of them, and for each event asks for what it is
# about as a screen reader does (its name, role and state, and for a change of
# children the child). When the benchmark's window says it is filled ("已读完"
# in its title) it reads the list through the accessibility bus: the row and
# column counts and some cells, and prints them; SIGUSR1 asks for the same
# at any time. Counts of events go to stdout when it is stopped (SIGTERM).
#
#   /usr/bin/python3 bench/a11y_listener.py
import signal
import sys

import pyatspi
from gi.repository import GLib

counts = {}
LIST_NAME = "消费信息流水表"


def find_table(node, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if node.getRole() == pyatspi.ROLE_TABLE and node.name == LIST_NAME:
            return node
        for i in range(min(node.childCount, 50)):
            found = find_table(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def read_list(root):
    table = find_table(root)
    if table is None:
        print("list: not found", flush=True)
        return
    t = table.queryTable()
    cells = []
    for row, column in ((0, 1), (0, 3), (t.nRows - 1, 2), (t.nRows - 1, 13)):
        cell = t.getAccessibleAt(row, column)
        cells.append(f"{row},{column}={cell.name if cell is not None else None}")
    headers = [t.getColumnDescription(c) for c in range(t.nColumns)]
    manages = table.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS)
    print(f"list: rows={t.nRows} columns={t.nColumns} manages-descendants={manages} "
          f"headers={'|'.join(headers)} cells {' '.join(cells)}", flush=True)


def on_event(event):
    counts[event.type] = counts.get(event.type, 0) + 1
    source = event.source
    try:
        # What a screen reader looks at for any event it follows.
        source.name
        source.getRole()
        source.getState()
        if str(event.type).startswith("object:children-changed") and event.any_data is not None:
            event.any_data.name
        if str(event.type).startswith("object:property-change:accessible-name") and "已读完" in source.name:
            read_list(source)
    except Exception:
        pass


def stop(*_):
    for kind, n in sorted(counts.items()):
        print(f"events {kind}: {n}", flush=True)
    pyatspi.Registry.stop()
    return False


def read_now(*_):
    read_list(pyatspi.Registry.getDesktop(0))
    return True


GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, read_now)
pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:", "document:")
print("listening", flush=True)
pyatspi.Registry.start()
