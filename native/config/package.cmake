# The package details of Tisko Notes, written once. The compiled-in
# description takes its identity from here (package_details.h.in), and so do
# the desktop entry, the AppStream metadata and the Debian package
# (packaging/), so the window, the menu entry and the package never disagree.

set(TISKO_PRODUCT_NAME "Tisko Notes")
set(TISKO_VERSION "1.1.0")
set(TISKO_AUTHORS "you")
set(TISKO_DESCRIPTION "Private Notes App")
# Reverse-domain, from the product name: it names the per-user data
# directory, the window's class, the desktop entry, the icons and the
# AppStream component.
set(TISKO_IDENTIFIER "com.tisko.notes")
# The program's file name and the Debian package's name.
set(TISKO_PROGRAM "tisko-notes")

# Packaging only; nothing below reaches the program.
# One line per list item: joined into one paragraph for AppStream, kept as
# lines for the Debian package's extended description.
set(TISKO_LONG_DESCRIPTION
  "Tisko Notes keeps notes, task lists and pictures encrypted on the local"
  "disk under a master password. Several people can share one installation:"
  "each profile has its own password, and only its name, picture and theme"
  "are stored in the clear. Notes are written in Markdown or HTML, with"
  "formulas, pictures, tags, a trash and exports.")
set(TISKO_CATEGORIES "Office;")
set(TISKO_DEBIAN_SECTION "utils")
# No licence has been granted for the program; the metadata file itself is
# free to copy.
set(TISKO_PROJECT_LICENSE "LicenseRef-proprietary")
set(TISKO_METADATA_LICENSE "CC0-1.0")
set(TISKO_RELEASE_DATE "2026-12-15")
