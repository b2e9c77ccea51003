#pragma once

// Lowers the calling thread's scheduling priority (nice 10) so long
// background work, such as recognizing the text of a whole vault, yields to
// the interface and to the user's other programs. Threads of the same
// process keep their own priority. False when the system refused.
bool lowerCurrentThreadPriority();
