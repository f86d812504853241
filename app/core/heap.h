#pragma once

// The process's heap, where the C library lets it be tuned (glibc); elsewhere these do
// nothing.
namespace heap {

// From the first call on, every block of 128 KiB or more is mapped on its own and goes
// back to the system when freed. glibc would otherwise raise that threshold to the
// largest block freed so far, so a reply's buffers and their parse would stay resident
// after the next large reply. Later calls do nothing.
void mapLargeBlocksApart();

// Gives the heap's free memory back to the system. It can take milliseconds: not on
// the UI thread.
void trim();

} // namespace heap
