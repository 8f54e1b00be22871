# Orca as the exam kiosk starts it: loaded by Orca from the folder the kiosk gives it. Orca's
# own settings window, its help and whatever else it would open outside itself (an address,
# the help viewer) stay shut: under the exam session any new window would show over the kiosk,
# and none of them may become a way out of it. Orca's reading, its key commands and its lists
# of a page's headings and links work as usual.
from gi.repository import Gtk

import orca.orca


def _kept_shut(*args, **kwargs):
    return True


orca.orca._showPreferencesUI = _kept_shut
orca.orca.helpForOrca = _kept_shut
Gtk.show_uri = _kept_shut
Gtk.show_uri_on_window = _kept_shut
