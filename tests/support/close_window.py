"""Asks an X window to close, as the close button of its frame does: the message
WM_DELETE_WINDOW of the window manager's protocols, sent to the window itself. It needs
python3-xlib, which Debian's own Python sees.

    /usr/bin/python3 close_window.py WINDOW_ID

Exit status 0 once the message is sent; 1 with a line on standard error when the window
takes no such message.
"""

import sys

from Xlib import X, display
from Xlib.protocol import event


def close(window_id):
    connection = display.Display()
    window = connection.create_resource_object("window", window_id)
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    if delete not in (window.get_wm_protocols() or []):
        sys.exit(f"close_window: window {window_id:#x} takes no WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window,
                                  client_type=connection.intern_atom("WM_PROTOCOLS"),
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    connection.sync()
    connection.close()


if __name__ == "__main__":
    close(int(sys.argv[1], 0))
