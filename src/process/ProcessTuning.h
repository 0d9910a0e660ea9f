#pragma once

namespace vantorly::process {

// Large answers (documents of many MiB, request bodies) live in buffers of
// tens of MiB. With transparent huge pages the kernel maps such a buffer in
// 2 MiB steps instead of 4 KiB pages. Measured on the first call, on calls
// back to back and on calls after a few seconds idle, fresh huge pages lost
// in the first and the last pattern (their first touch is slow on virtual
// machines, more so after idle), and with the warm buffers of BufferPool.h
// the back-to-back calls touch no fresh pages either: so they are off unless
// VANTORLY_HUGEPAGES=1 asks for them (to measure with them). glibc reads
// that choice only at process start, so this then re-executes the program
// once with it set. Returns (doing nothing) when it is not asked for, when it
// is already set, or when the re-execution fails.
void UseHugePagesForLargeBuffers(char** argv);

// glibc raises its mmap threshold each time a large buffer is freed, so the
// next answer's buffers and record arrays come from the heap and stay
// resident after they are freed: a second reload of a large list then peaks
// well above the first. A fixed threshold keeps every buffer of 128 KiB and
// more in its own mapping, returned to the system when it is freed.
void KeepLargeBuffersOutOfTheHeap();

} // namespace vantorly::process
