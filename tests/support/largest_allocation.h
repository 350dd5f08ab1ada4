#pragma once

// The largest single block that operator new handed out while an object of this class
// lived: shows that reading a file allocates by what the file holds, not by what it claims.
// A test that uses it links a replacement of the global operator new into its program.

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
};

}  // namespace infobot::test_support
