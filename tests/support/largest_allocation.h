#pragma once

// The largest single block that operator new handed out while an object of this class
// lived, and the most held at once: shows that reading a file allocates by what the file holds, not
// by what it claims. A test that uses it links a replacement of the global operator new into its
// program.

#include <cstddef>

namespace infobot::test_support {

class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    // Returns the size of the largest block asked for so far.
    std::size_t bytes() const;
    // Returns the most bytes that blocks from operator new held at once, counted from the
    // start (what was held before does not count); 0 where the C library cannot tell a
    // block's size.
    std::size_t peak_bytes() const;
    // Whether peak_bytes() measures anything here.
    static bool CountsPeak();
};

}  // namespace infobot::test_support
