#pragma once

#include <QString>

// The text keys that address the cells of a call sheet by their zero-based positions in its
// template, in decimal: a slot "c/g/s" (slot 2 of group 3 of column 0 is "0/3/2"), a group "c/g"
// (keys of the sheet's slot counts and group-label overrides) and a column title "col/c" (keys of
// column-title overrides). A key is one field-path segment when written, "/" and all.
struct CallSheetKeys {
    static QString slot(int column, int group, int slotIndex);
    static QString group(int column, int groupIndex);
    static QString columnTitle(int column);
};
