// The nine-line example room, two quads (the floor in slot 5 laid twice, the
// ceiling in slot 6 laid once), and the exact listing the program prints for it.
#pragma once

namespace testing_support {

inline constexpr char kExampleRoom[] =
    "8,3\n"
    "0,0,0,5,2\n"
    "0,0,-30\n"
    "10,0,-30\n"
    "10,0,0\n"
    "0,10,0,6,1\n"
    "0,10,-30\n"
    "10,10,-30\n"
    "10,10,0\n";

inline constexpr char kExampleListing[] =
    "\nTexture : 5\tI value 0\n0.000000\t0.000000\t0.000000\t"
    "\nTexture : 5\tI value 3\n0.000000\t0.000000\t-30.000000\t"
    "\nTexture : 5\tI value 6\n10.000000\t0.000000\t-30.000000\t"
    "\nTexture : 5\tI value 9\n10.000000\t0.000000\t0.000000\t"
    "\nTexture : 6\tI value 12\n0.000000\t10.000000\t0.000000\t"
    "\nTexture : 6\tI value 15\n0.000000\t10.000000\t-30.000000\t"
    "\nTexture : 6\tI value 18\n10.000000\t10.000000\t-30.000000\t"
    "\nTexture : 6\tI value 21\n10.000000\t10.000000\t0.000000\t";

}  // namespace testing_support
