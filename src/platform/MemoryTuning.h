#pragma once
// The C library's allocator, set for a program that runs for days. Its defaults let a process
// that met a few large answers keep freed memory for good: each large block freed raises the
// size from which blocks are handed back to the system, and every worker thread of every
// session gets an arena of its own, whose free pages stay resident. The heap itself stays
// small (about 2 MB for parloo-cli); what grew was memory freed and not returned.
namespace parloo {

// Fixes the size from which blocks are mapped on their own (and unmapped when freed) and the
// number of arenas. Call first thing in main, before any thread starts. Does nothing outside
// the GNU C library.
void TuneAllocatorForLongRuns();

}  // namespace parloo
