/*
 * Storage for the two records that ReadModule resets on each call.
 */
#include "song/load_failure.h"

LoadFailure loadFailure;
LoadShortfall loadShortfall;
