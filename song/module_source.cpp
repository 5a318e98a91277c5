/*
 * Storage for the current source, zero, with null operations, until filled.
 */
#include "song/module_source.h"

SourceState source;
SourceOps sourceOps;
