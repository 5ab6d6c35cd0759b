#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what the desktop gets
# from it: the program, its launcher entry, the icon in the hicolor theme,
# the project file type and the manual page.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/sc-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for path in bin share/applications share/icons share/mime/packages share/man; do
  [ -d "$prefix/$path" ] || fail "$path is missing"
done

# The program, which runs from there.
[ -x "$prefix/bin/sc" ] || fail "bin/sc is missing"
version="$(env -u DISPLAY "$prefix/bin/sc" --version)" || fail "sc --version failed"
[[ "$version" == "Show Crafter "* ]] || fail "sc --version printed: $version"
[ -f "$prefix/share/show-crafter/Depot/Addons/scmovie.swf" ] || fail "the data folder is missing"
# The user guide beside it, for Help > User Guide and the help buttons.
[ -f "$prefix/bin/Help/manual.pdf" ] || fail "the user guide is missing"
[ -f "$prefix/bin/Help/welcome.html" ] || fail "the help pages are missing"

# The launcher entry starts the installed program with a file.
entry="$prefix/share/applications/show-crafter.desktop"
[ -f "$entry" ] || fail "the desktop entry is missing"
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qxF "Exec=$prefix/bin/sc %f" "$entry" || fail "the entry does not start $prefix/bin/sc"
grep -qxF "MimeType=application/x-showcrafter-project;" "$entry" || fail "the entry takes no projects"

# The icons are well-formed pictures.
for icon in apps/show-crafter.svg mimetypes/application-x-showcrafter-project.svg; do
  file="$prefix/share/icons/hicolor/scalable/$icon"
  [ -f "$file" ] || fail "$icon is missing"
  /usr/bin/python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); assert d.documentElement.tagName == "svg"' "$file" ||
    fail "$icon is no SVG picture"
done

# The file type: the database takes it, and the magic of every project form
# is known also without the extension, while other cabinets keep theirs.
report="$(XDG_DATA_HOME="$prefix/share" update-mime-database "$prefix/share/mime" 2>&1)" || fail "update-mime-database: $report"
[ -z "$report" ] || fail "update-mime-database: $report"
[ -f "$prefix/share/mime/application/x-showcrafter-project.xml" ] || fail "the type is not in the database"
samples="$prefix/samples"
mkdir "$samples"
printf 'MORVEKSHOWCRAFTER01' >"$samples/current"
printf 'MORVEK SHOW CRAFTER' >"$samples/older"
printf 'MSCF\0\0\0\0' >"$samples/oldest.psc"
printf 'MSCF\0\0\0\0' >"$samples/other.cab"
printf 'plain text\n' >"$samples/named.psc"
type_of() {
  XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS=/usr/share \
    gio info -a standard::content-type "$samples/$1" | sed -n 's/.*standard::content-type: //p'
}
for sample in current older oldest.psc named.psc; do
  [ "$(type_of "$sample")" = application/x-showcrafter-project ] ||
    fail "$sample is taken for $(type_of "$sample")"
done
[ "$(type_of other.cab)" = application/vnd.ms-cab-compressed ] ||
  fail "another cabinet is taken for $(type_of other.cab)"

# The manual page formats without warnings.
page="$prefix/share/man/man1/sc.1"
[ -f "$page" ] || fail "the manual page is missing"
report="$(groff -man -ww -z "$page" 2>&1)" || fail "groff: $report"
[ -z "$report" ] || fail "groff: $report"
echo "install_test: the installation in $prefix is complete"
