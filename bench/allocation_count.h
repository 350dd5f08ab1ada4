#pragma once

#include <cstddef>

// How many times the program has allocated from the heap with new since it started (the
// benchmark program replaces the global operator new to count them).
std::size_t AllocationsSoFar();
