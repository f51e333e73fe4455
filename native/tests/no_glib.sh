#!/bin/sh
# no_glib.sh <program>...: fails when any program loads a library of the GLib
# family (GLib, GObject, GIO, GTK, GDK, WebKitGTK, JavaScriptCore, libsoup).
status=0
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
  found=$(printf '%s\n' "$libraries" | grep -E 'lib(glib|gobject|gio|gmodule|gtk|gdk|webkit2gtk|javascriptcoregtk|soup)-')
  if [ -n "$found" ]; then
    echo "$program loads:"
    printf '%s\n' "$found"
    status=1
  fi
done
exit $status
