#pragma once

class QComboBox;

namespace kw {

// Makes assistive technology read `list` by its accessible name, with the
// selected entry as its value. Qt on Linux names a drop-down list by its
// selected entry ("57600"), which says nothing of what the list is for.
void NameListByWhatItIs(QComboBox& list);

}  // namespace kw
