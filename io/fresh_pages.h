// Large arrays that a loader is about to fill: their fresh pages are made
// present in one system call instead of one page fault per 4 KB page as the
// fill first touches them (on a virtual machine each fault is a trip through
// the hypervisor). The contents are unchanged, so this is only ever a matter
// of speed: where the system cannot do it, nothing happens.
#pragma once

#include <cstddef>
#include <vector>

namespace ketrel2 {

// Makes the whole pages inside [data, data + bytes) present and writable.
// Blocks below 64 KB are left alone (they mostly come from pages already in
// use).
void PrepareForFilling(void* data, size_t bytes);

// Gives the whole pages inside [data, data + bytes) back to the system. For
// a block from operator new that holds only zeros and is read but never
// written (the keys of a channel a file does not have): it then takes no
// memory, and reads as zeros still, as private pages handed out anew do.
// Blocks below 64 KB are left alone; where the system cannot do it, the
// pages stay as they are.
void ReturnZeroPages(void* data, size_t bytes);

// Reserves room for `count` elements and prepares it for filling.
template <typename T>
void ReserveForFilling(std::vector<T>& list, size_t count) {
  list.reserve(count);
  PrepareForFilling(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(T));
}

}  // namespace ketrel2
