// kivsh's own standard output: what the plugins print in its process, its usage and version.
#pragma once

// Flushes standard output. A write that failed since the last call is reported once on standard
// error, as "kivsh: write error: why", and makes it return false.
bool flush_output();
