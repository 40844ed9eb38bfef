// The countdown stopwatch of the utilities menu and of the chart editor.
#pragma once

// Asks a time in seconds and counts it down with a bar, ticking over the
// last ten seconds and playing a short tune when the time runs out; asks
// again until Esc stops a countdown. The window is closed on return.
void CRONO();
