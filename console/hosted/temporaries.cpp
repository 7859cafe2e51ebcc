// The hosted programs have no use for a count of temporaries: the tail's
// copy is a static buffer, and the process ends after one run.
#include "console/temporaries.h"

void temporary_made() {}
void temporary_released() {}
