// The hooks through which the console operations report their temporaries.
// Each platform supplies them: where tests count temporaries they count, and
// in the programs they are nothing.
#pragma once

// Called when a temporary is made, and when write_text releases it.
void temporary_made();
void temporary_released();
