// The screen driver's data block. It opens with its marker so that an installation program
// can find it in the program file and change the screen size and the attribute codes; the
// console reads every value from here at run time.
#include "kt9index/shell/console.h"

[[gnu::used]] const DriverBlock driver_block = {
    " (VELM_PAT01_02.00)",
    "IBMPC MEMORY MAPPED",
    80,
    25,
    3,
    {0x0006, 0x0007, 0x0007, 0x0002, 0x0103, 0x0006, 0x003C, 0x0007, 0x0030, 0x0101},
};
