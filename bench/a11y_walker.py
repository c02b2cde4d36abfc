#!/usr/bin/python3
# A client that walks the program's whole accessible tree, every child of every
# object down to each cell of a list, asking each for its name, role and state,
# the way an accessibility tree dump does (it does not stop at a list that says
# it manages its descendants). Prints how many objects it visited and how long
# that took.
#
#   /usr/bin/python3 bench/a11y_walker.py APPLICATION-NAME
import sys
import time

import pyatspi


def walk(node):
    visited = 0
    try:
        node.name
        node.getRole()
        node.getState()
        visited = 1
        for i in range(node.childCount):
            visited += walk(node.getChildAtIndex(i))
    except Exception:
        pass
    return visited


for app in pyatspi.Registry.getDesktop(0):
    if app is not None and sys.argv[1] in (app.name or ""):
        start = time.time()
        n = walk(app)
        print(f"walked {n} objects in {time.time() - start:.2f} s", flush=True)
