#pragma once

class QApplication;

// The dark look of the whole application: the Fusion style with a dark
// palette, so that lists, fields, menus and dialogs match the editor, with
// disabled entries plainly dim and unchecked boxes visible.
void applyAppStyle(QApplication& application);
