#pragma once

namespace vantorly::process {

// Large answers (lists of 100 000 records, documents of many MiB) live in
// buffers of tens of MiB. With transparent huge pages the kernel maps such a
// buffer in 2 MiB steps instead of 4 KiB pages, which makes first use of it
// several times faster, notably on virtual machines. glibc reads that choice
// only at process start, so this re-executes the program once with it set.
// Returns (doing nothing) when it is already set, when VANTORLY_NO_HUGEPAGES
// is set, or when the re-execution fails.
void UseHugePagesForLargeBuffers(char** argv);

// glibc raises its mmap threshold each time a large buffer is freed, so the
// next answer's buffers and record arrays come from the heap and stay
// resident after they are freed: a second reload of a large list then peaks
// well above the first. A fixed threshold keeps every buffer of 128 KiB and
// more in its own mapping, returned to the system when it is freed.
void KeepLargeBuffersOutOfTheHeap();

} // namespace vantorly::process
