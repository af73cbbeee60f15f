#!/bin/sh
# tst_nowidgets.sh LIBRARY... -- PROGRAM...
# Fails when a library refers to a widget class, or a program is linked to Qt Widgets.
widgets='(QWidget|QDialog|QMessageBox|QApplication|QFileDialog|QComboBox|QLineEdit|QGroupBox|QLabel|QPushButton|QAbstractButton|QLayout)::'
status=0
checked=0
side=libraries
for file in "$@"; do
  if [ "$file" = "--" ]; then
    side=programs
    continue
  fi
  if [ "$side" = libraries ]; then
    symbols=$(nm -C --undefined-only "$file") || { echo "FAIL: cannot read $file"; exit 1; }
    uses=$(printf '%s\n' "$symbols" | grep -E "$widgets" | head -3)
  else
    needed=$(readelf -d "$file") || { echo "FAIL: cannot read $file"; exit 1; }
    uses=$(printf '%s\n' "$needed" | grep 'libQt6Widgets')
  fi
  if [ -n "$uses" ]; then
    echo "FAIL: $(basename "$file") uses Qt Widgets:"
    printf '%s\n' "$uses"
    status=1
  fi
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "FAIL: nothing to check"; exit 1; }
[ "$status" -eq 0 ] && echo "PASS: $checked files without Qt Widgets"
exit "$status"
