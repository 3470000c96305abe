// Includes one header, PROBE_HEADER, with the include directories of one library: the
// layer tests compile it to learn whether that library sees the header.
#include PROBE_HEADER
