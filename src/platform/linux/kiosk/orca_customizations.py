# Orca as the exam kiosk starts it: loaded by Orca from the folder the kiosk gives it. Orca's
# own windows stay shut: its settings window, its help, its find window, its lists (of a
# page's headings, links, form fields..., and of its own commands) and whatever else it would
# open outside itself (an address, the help viewer). Under the exam session any new window
# would show over the kiosk, none of them may become a way out of it, and each would take
# the keys from the kiosk (the invigilator's PIN among them). Orca's reading and its key
# commands in the page work as usual; the kiosk ends Orca while the bar is in use.
from gi.repository import Gtk

import orca.orca
from orca import orca_gui_commandlist, orca_gui_find, orca_gui_navlist, orca_gui_profile


def _kept_shut(*args, **kwargs):
    return True


orca.orca._showPreferencesUI = _kept_shut
orca.orca.helpForOrca = _kept_shut
orca_gui_find.OrcaFindGUI.showGUI = _kept_shut
orca_gui_navlist.OrcaNavListGUI.showGUI = _kept_shut
orca_gui_commandlist.OrcaCommandListGUI.showGUI = _kept_shut
orca_gui_profile.OrcaProfileGUI.showGUI = _kept_shut
Gtk.show_uri = _kept_shut
Gtk.show_uri_on_window = _kept_shut
