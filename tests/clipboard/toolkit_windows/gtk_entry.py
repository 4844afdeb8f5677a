# A GTK 3 window whose entry holds argv[1], all of it selected; prints
# "ready" once it has the keyboard focus.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="quillarium-gtk-entry")
entry = Gtk.Entry()
entry.set_text(sys.argv[1])
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()


def select():
    window.present()
    entry.grab_focus()
    entry.select_region(0, -1)
    print("ready", flush=True)
    return False


GLib.timeout_add(300, select)
Gtk.main()
