#!/bin/sh
# Generates the C library locales that the suite runs in into a private folder,
# for LOCPATH: one whose decimal separator is ',' and one whose separator is a
# character of two bytes in UTF-8 (U+066B, the Arabic decimal separator).
# Usage: tests/support/make-locales.sh <folder>
set -eu
folder=$1
mkdir -p "$folder"
# Usage: generate <locale> <its decimal separator>
generate() {
    # localedef ends with 1 for warnings about the definitions, which it still compiles.
    [ -f "$folder/$1.UTF-8/LC_NUMERIC" ] || localedef -i "$1" -f UTF-8 "$folder/$1.UTF-8" || [ $? -eq 1 ]
    # A locale the C library cannot load would leave the tests in the C locale, passing for nothing.
    separator=$(LOCPATH=$folder LC_ALL=$1.UTF-8 locale decimal_point 2>/dev/null)
    [ "$separator" = "$2" ] || { echo "$1.UTF-8 in $folder has the separator '$separator', not '$2'" >&2; exit 1; }
}
generate de_DE ,
generate ps_AF "$(printf '\331\253')"
