"""Held keys as the three programs share them: a key let go while Shift or
Ctrl is down comes up as another character, and a key let go while another
window has the focus sends its release there; either way the program must
count the key as let go. The helpers take a harness.Program."""

import contextlib
import os
import signal
import subprocess

OTHER_TITLE = "another client"


@contextlib.contextmanager
def other_window(p):
    """A small window of another X client (xlogo) beside the program's; yields its id."""
    proc = subprocess.Popen(["xlogo", "-geometry", "80x80+700+100", "-title", OTHER_TITLE],
                            env=p.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        wid = p.wait_for_window(OTHER_TITLE)
        p.wait_until(lambda: p.geometry(wid)[4], what="the other window to map")
        yield wid
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(timeout=10)


MODIFIERS = {"under Shift": "Shift_L", "under Ctrl": "Control_L"}


def let_go(p, key, way, while_both_down=None):
    """Lets go of the held key "under Shift", "under Ctrl" or "in another
    window". Under a modifier: presses the modifier, runs while_both_down,
    lets go of key, then of the modifier. In another window: gives the focus
    to another client's window, lets go of key there, and gives the focus
    back to the program."""
    if way in MODIFIERS:
        p.key_down(MODIFIERS[way])
        if while_both_down is not None:
            while_both_down()
        p.key_up(key)
        p.key_up(MODIFIERS[way])
        return
    with other_window(p) as wid:
        p.focus(wid)
        p.key_up(key, focus=False)
        p.focus()


def assert_camera_stops(test, p, way):
    """Holds 0, which backs the camera away along z, and lets it go in the given
    way: the picture must settle with the scene still in it. A key left held
    would carry the scene out past the far plane, leaving the window black.
    Under a modifier, the camera has to go on moving while both are down."""
    start = p.wait_still(tolerance=8)
    p.key_down("0")
    p.wait_changed(start, tolerance=8)
    let_go(p, "0", way, while_both_down=lambda: p.wait_changed(p.screenshot(), tolerance=8))
    stopped = p.wait_still(tolerance=8)
    test.assertFalse(stopped.is_black(), "the camera went on moving after 0 was let go %s" % way)
