#pragma once
// Large buffers kept warm from one call to the next.
//
// A buffer of tens of MiB that is mapped fresh for every call (a document's
// answer, a request's body) costs the kernel's first touch of every page each
// time, and more so after the program has been idle a few seconds; one that
// is kept is only written again. The pool keeps a few such buffers (bounded
// in number and bytes) and gives each back to the system once it has lain
// unused for a minute.
#include <chrono>
#include <cstddef>
#include <string>

namespace vantorly::process {

// Buffers smaller than this are not kept: the heap serves them well.
inline constexpr std::size_t PooledBufferMin = std::size_t(1) << 20;
inline constexpr std::size_t PoolMaxBuffers = 8;
inline constexpr std::size_t PoolMaxBytes = std::size_t(384) << 20;
inline constexpr std::chrono::seconds PoolIdleRelease{60};

// An empty string with room for at least `bytes`: the smallest kept buffer
// that has it, or a new one.
std::string TakeBuffer(std::size_t bytes);
// Keeps the buffer for a later TakeBuffer when it is large enough and the
// pool has room (the smallest buffers make room first); frees it otherwise.
// The string is left empty.
void GiveBuffer(std::string&& buffer) noexcept;
// What the pool holds now (for tests and benchmarks).
std::size_t PooledBuffers();
std::size_t PooledBytes();
// Frees every buffer that has lain unused for at least `idle`; the pool's
// own thread does this with PoolIdleRelease.
void ReleaseIdleBuffers(std::chrono::steady_clock::duration idle);

} // namespace vantorly::process
