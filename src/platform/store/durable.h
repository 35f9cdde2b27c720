#pragma once
// Saves that reach lasting storage. On the desktop a file written is on the disk already. In the
// browser the files live in memory and are copied to IndexedDB: after a change at most once a
// second, and at once when the page is hidden or closed or a --frames run ends (web/library.js).
namespace ty {

// A save file changed (the store committed, a creation was written).
void SavesChanged();

}  // namespace ty
